/*
 * Builds a graph of shipping lanes and answers three questions: where a vessel lies on it, how to
 * travel between two places along it, and which position and course lie at a given distance and
 * side offset. The constructor reads each route's path and turns named junctions, route ends and
 * points shared by several routes into nodes. It then cuts each route into edges between those
 * nodes. addEdge fills in each edge's running miles and per-segment courses, and finishJunctions
 * must run after the last edge so that widthAt can read junction widths. nearest gives a Place (an
 * edge and miles along it), path joins two Places by a shortest-distance search over the nodes,
 * and at turns an edge distance into a position and course.
 */
#include "dataserver/lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <queue>
#include <sstream>

namespace tdw {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Junctions where lanes meet or end.
struct Junction {
  const char* name;
  double lat, lon;
};
// Latitudes and longitudes in degrees, north and east positive. The order of the entries does not
// matter, because they are only looked up by name.
constexpr Junction Junctions[] = {
    // North-west Europe
    {"CHANNEL_W", 49.40, -5.60}, {"DOVER", 51.00, 1.45}, {"NSEA_S", 51.95, 2.85}, {"MAAS", 52.00, 3.85},
    {"SCHELDT", 51.45, 3.35}, {"THAMES", 51.85, 1.60}, {"GBIGHT", 53.95, 7.60}, {"ELBE", 53.95, 8.30},
    {"SKAGERRAK", 57.40, 7.80}, {"SKAW", 57.95, 10.80}, {"GOTEBORG", 57.62, 11.60}, {"OSLOFJORD", 59.00, 10.60},
    {"SOUND_S", 55.30, 12.95}, {"BORNHOLM", 55.00, 15.80}, {"GDANSK", 54.45, 18.85}, {"GOTLAND", 57.20, 19.90},
    {"HELSINKI", 59.95, 25.00}, {"STPETERSBURG", 59.98, 28.80}, {"IRISH_SEA", 53.45, -3.60}, {"BERGEN", 60.35, 4.80},
    // Atlantic Europe, Mediterranean, Black Sea
    {"FINISTERRE", 43.20, -9.80}, {"STVINCENT", 36.85, -9.30}, {"GIB_W", 35.95, -6.20}, {"GIB_E", 36.05, -4.80},
    {"MED_W", 37.40, 1.00}, {"BARCELONA", 41.25, 2.35}, {"LIGURIAN", 43.00, 7.80}, {"GENOA", 44.30, 8.90},
    {"MARSEILLE", 43.18, 5.25}, {"CAPE_BON", 37.35, 11.30}, {"MALTA", 36.30, 14.60}, {"IONIAN", 35.50, 17.00},
    {"NAPLES", 40.70, 14.20}, {"OTRANTO", 40.00, 19.00}, {"VENICE", 45.25, 12.60}, {"CRETE_S", 34.50, 24.00},
    {"KYTHIRA", 36.00, 23.10}, {"PIRAEUS", 37.80, 23.55}, {"DOROS", 37.95, 24.62}, {"DARDANELLES", 40.00, 26.05},
    {"MARMARA", 40.85, 28.70}, {"BOSPORUS_N", 41.35, 29.20}, {"CONSTANTA", 44.10, 28.80}, {"ODESSA", 46.35, 30.90},
    {"NOVOROSSIYSK", 44.60, 37.85}, {"PORT_SAID", 31.45, 32.35}, {"LEVANT", 33.20, 28.50}, {"HAIFA", 32.90, 34.90},
    // Red Sea, Arabia, India
    {"SUEZ", 29.80, 32.55}, {"GUBAL", 27.70, 33.95}, {"JEDDAH", 21.45, 39.05}, {"BAB_EL_MANDEB", 12.55, 43.33},
    {"ADEN", 12.20, 45.50}, {"SOCOTRA", 13.30, 51.50}, {"ARABIAN_SEA", 13.50, 56.00}, {"RAS_AL_HADD", 21.50, 60.50},
    {"GULF_OF_OMAN", 23.80, 59.60}, {"HORMUZ", 26.55, 56.50}, {"JEBEL_ALI", 25.15, 54.95}, {"GULF", 26.15, 54.30},
    {"KUWAIT", 29.30, 48.50}, {"DAMMAM", 26.60, 50.40}, {"KARACHI", 24.70, 66.90}, {"MUMBAI", 18.90, 72.70},
    {"COMORIN", 7.20, 77.30}, {"DONDRA", 5.75, 80.60}, {"CHENNAI", 13.10, 80.50}, {"SANDHEADS", 21.00, 88.20},
    {"BENGAL", 6.00, 88.00}, {"MALACCA_N", 6.10, 95.20},
    // South-east and east Asia
    {"PORT_KLANG", 2.90, 101.10}, {"SINGAPORE_W", 1.18, 103.60}, {"SINGAPORE_E", 1.30, 104.40},
    {"SCS_S", 3.50, 105.50}, {"GULF_OF_THAILAND", 10.00, 101.50}, {"LAEM_CHABANG", 12.95, 100.75},
    {"VUNG_TAU", 10.25, 107.15}, {"SCS_W", 11.00, 110.00}, {"MANILA", 14.40, 120.45}, {"SCS_C", 15.00, 110.20},
    {"HONG_KONG", 22.10, 114.20}, {"LUZON_STRAIT", 21.50, 121.00}, {"TAIWAN_STRAIT", 24.50, 119.50},
    {"SHANGHAI", 31.00, 122.60}, {"NINGBO", 29.90, 122.60}, {"YELLOW_SEA", 33.50, 123.50}, {"QINGDAO", 35.90, 120.50},
    {"BOHAI", 38.50, 121.00}, {"TIANJIN", 38.95, 118.00}, {"JEJU", 33.85, 126.50}, {"BUSAN", 34.95, 129.10},
    {"EAST_CHINA_SEA", 30.00, 126.00}, {"OSUMI", 30.75, 130.60}, {"KII", 33.20, 135.50}, {"OSAKA", 34.50, 135.25},
    {"ISE", 34.72, 136.70}, {"TOKYO_OFF", 34.85, 139.65}, {"TOKYO_BAY", 35.25, 139.75}, {"JAKARTA", -5.95, 106.85},
    {"SUNDA", -5.95, 105.80}, {"KARIMATA", -1.50, 108.50},
    // Oceania
    {"LEEUWIN", -35.30, 114.80}, {"FREMANTLE", -31.95, 115.30}, {"BASS_W", -39.40, 143.50},
    {"MELBOURNE", -38.45, 144.60}, {"BASS_E", -38.80, 148.80}, {"SYDNEY", -33.85, 151.40},
    {"BRISBANE", -27.30, 153.60}, {"AUCKLAND", -36.30, 175.10}, {"CORAL_SEA", -15.00, 158.00},
    // Africa
    {"CANARIES", 28.30, -13.30}, {"CAPE_VERDE", 15.00, -18.50}, {"PALMAS", 3.90, -7.60}, {"ABIDJAN", 5.10, -4.00},
    {"LAGOS", 6.20, 3.40}, {"GUINEA", 3.00, 0.00}, {"CAPE_TOWN", -34.60, 18.20}, {"AGULHAS", -35.20, 20.00},
    {"DURBAN", -29.90, 31.20}, {"MOMBASA", -4.15, 39.90}, {"SOUTH_INDIAN", -36.00, 30.00},
    // Americas
    {"AMBROSE", 40.45, -73.80}, {"NANTUCKET", 40.30, -69.50}, {"HALIFAX", 44.40, -63.40}, {"HATTERAS", 35.00, -75.00},
    {"FLORIDA", 26.00, -79.80}, {"KEYS", 24.20, -82.00}, {"MISSISSIPPI", 28.75, -89.50}, {"GALVESTON", 29.20, -94.60},
    {"YUCATAN", 21.70, -86.00}, {"COLON", 9.50, -79.90}, {"WINDWARD", 19.90, -73.90}, {"CAICOS", 22.00, -72.60},
    {"ANEGADA", 18.60, -63.60}, {"PANAMA", 8.70, -79.50}, {"PUNTA_MALA", 7.20, -79.90}, {"CALLAO", -12.00, -77.40},
    {"VALPARAISO", -33.00, -71.80}, {"RIO", -23.05, -43.15}, {"SANTOS", -24.10, -46.30}, {"PLATE", -35.20, -56.50},
    {"BUENOS_AIRES", -34.75, -57.70}, {"SAO_ROQUE", -5.00, -34.00}, {"LA", 33.65, -118.25}, {"SF", 37.75, -122.70},
    {"JUAN_DE_FUCA", 48.45, -125.00}, {"VANCOUVER", 48.25, -123.35}, {"HONOLULU", 21.20, -157.90},
    {"ACAPULCO", 16.60, -99.90}, {"CABO", 22.60, -110.30},
    // Oceans
    {"ATLANTIC_N", 45.00, -40.00}, {"ATLANTIC_C", 38.00, -50.00}, {"PACIFIC_NW", 40.00, 155.00},
};

// Each route becomes one or more edges of the network, all carrying its name, width and weight.
struct Route {
  double width;   // nautical miles either side
  double weight;  // traffic density
  const char* name;
  // Words are separated by spaces and are either a junction name or "LAT/LON" in degrees.
  const char* path;  // junction names and LAT/LON points
};
// A LAT/LON point written with the same text in two paths becomes a shared node. For example,
// "22.00/37.90" starts "Jeddah approach" and also lies inside "Red Sea", so the Red Sea is cut
// there into GUBAL to 22.00/37.90 and 22.00/37.90 to BAB_EL_MANDEB. The match is on the text, so
// "22.0/37.9" would not join them.
constexpr Route Routes[] = {
    // North-west Europe
    {3, 10, "English Channel", "CHANNEL_W 49.85/-3.00 50.25/-0.60 DOVER"},
    {2, 10, "Dover to the Maas", "DOVER 51.45/2.05 NSEA_S MAAS"},
    {2, 6, "Scheldt approach", "NSEA_S SCHELDT"},
    {2, 5, "Thames approach", "DOVER 51.50/1.75 THAMES"},
    {3, 8, "North Sea coast", "MAAS 52.60/4.00 53.30/4.40 53.70/5.50 54.00/6.60 GBIGHT"},
    {2, 6, "Elbe approach", "GBIGHT ELBE"},
    {4, 4, "Jutland", "GBIGHT 55.50/7.30 SKAGERRAK"},
    {4, 4, "Skagerrak", "SKAGERRAK 57.75/9.30 SKAW"},
    {3, 3, "Kattegat", "SKAW 57.25/11.55 56.50/12.05 56.03/12.67 55.70/12.78 55.45/12.75 55.35/12.75 SOUND_S"},
    {2, 2, "Goteborg approach", "SKAW GOTEBORG"},
    {2, 2, "Oslofjord", "SKAW 58.60/10.60 OSLOFJORD"},
    {4, 3, "Southern Baltic", "SOUND_S 54.90/13.80 BORNHOLM"},
    {3, 3, "Gdansk approach", "BORNHOLM 55.05/17.50 54.95/18.60 54.75/19.00 GDANSK"},
    {4, 3, "Baltic Proper", "BORNHOLM 56.00/17.50 GOTLAND 58.80/21.20 59.55/23.50 HELSINKI"},
    {3, 2, "Gulf of Finland", "HELSINKI 60.00/27.00 59.85/27.60 59.90/28.30 STPETERSBURG"},
    {4, 2, "Norwegian coast", "SKAGERRAK 58.00/5.80 59.20/4.80 BERGEN"},
    {3, 3, "Irish Sea", "CHANNEL_W 50.80/-6.00 52.00/-5.60 53.00/-4.95 53.50/-4.85 53.58/-4.30 IRISH_SEA"},
    {3, 6, "Ushant", "CHANNEL_W 48.55/-6.00 FINISTERRE"},
    // Iberia and the Mediterranean
    {4, 6, "Portuguese coast", "FINISTERRE 40.50/-9.70 38.70/-9.80 STVINCENT"},
    {4, 6, "Gulf of Cadiz", "STVINCENT 36.40/-7.50 GIB_W"},
    {1.5, 10, "Strait of Gibraltar", "GIB_W 35.95/-5.50 GIB_E"},
    {5, 8, "Alboran Sea", "GIB_E 36.20/-2.50 MED_W"},
    {4, 3, "Balearic Sea", "MED_W 38.60/0.60 40.00/1.20 BARCELONA"},
    {5, 3, "Sardinia", "MED_W 38.30/6.00 40.50/7.50 LIGURIAN"},
    {3, 3, "Genoa approach", "LIGURIAN GENOA"},
    {3, 3, "Marseille approach", "LIGURIAN 42.85/6.40 43.05/5.50 MARSEILLE"},
    {5, 7, "South of Sardinia", "MED_W 37.90/6.00 38.00/8.70 CAPE_BON"},
    {3, 7, "Sicily Channel", "CAPE_BON 36.90/12.60 MALTA"},
    {6, 7, "Ionian Sea", "MALTA IONIAN"},
    {6, 7, "Eastern Mediterranean", "IONIAN CRETE_S LEVANT PORT_SAID"},
    {4, 2, "Levant", "LEVANT HAIFA"},
    {4, 2, "Tyrrhenian Sea", "CAPE_BON 38.50/12.50 40.40/13.80 NAPLES"},
    {5, 2, "Adriatic", "IONIAN OTRANTO 42.00/16.50 44.50/13.00 VENICE"},
    {3, 3, "Kythira", "IONIAN KYTHIRA"},
    {3, 3, "Piraeus approach", "KYTHIRA 37.00/23.60 PIRAEUS"},
    {2, 3, "Aegean", "KYTHIRA 37.10/24.20 DOROS 38.80/25.00 39.60/25.70 DARDANELLES"},
    {1, 3, "Dardanelles",
         "DARDANELLES 40.032/26.224 40.075/26.298 40.116/26.333 40.125/26.36 40.153/26.383 40.205/26.38 "
         "40.215/26.42 40.234/26.465 40.29/26.535 40.33/26.60 40.385/26.66 40.42/26.71 40.45/26.78 40.55/27.20 "
         "40.78/27.60 MARMARA"},
    {5, 2, "Western Black Sea", "BOSPORUS_N 42.50/30.20 CONSTANTA"},
    {4, 1, "Odessa approach", "CONSTANTA 45.30/30.20 ODESSA"},
    {5, 1, "Eastern Black Sea", "BOSPORUS_N 42.50/33.00 43.60/36.00 NOVOROSSIYSK"},
    // Suez, Red Sea, Arabia
    {1, 8, "Gulf of Suez", "SUEZ 28.60/33.00 GUBAL"},
    {6, 8, "Red Sea",
         "GUBAL 27.45/34.25 26.00/35.20 22.00/37.90 18.00/39.90 14.60/42.00 14.30/42.70 13.90/43.02 13.40/43.10 "
         "BAB_EL_MANDEB"},
    {3, 2, "Jeddah approach", "22.00/37.90 JEDDAH"},
    {4, 8, "Gulf of Aden", "BAB_EL_MANDEB 12.10/43.80 ADEN 12.90/49.00 SOCOTRA"},
    {8, 8, "North of Socotra", "SOCOTRA 13.30/54.00 ARABIAN_SEA"},
    {8, 4, "Arabian coast", "ARABIAN_SEA 18.00/58.50 RAS_AL_HADD"},
    {6, 5, "Gulf of Oman", "RAS_AL_HADD GULF_OF_OMAN 25.00/57.50 26.20/56.80 HORMUZ"},
    {2, 7, "Strait of Hormuz", "HORMUZ 26.40/55.60 GULF"},
    {2, 5, "Jebel Ali approach", "GULF JEBEL_ALI"},
    {5, 5, "The Gulf", "GULF 27.00/52.00 27.60/50.80 DAMMAM"},
    {4, 3, "Northern Gulf", "27.60/50.80 28.80/49.50 KUWAIT"},
    {5, 2, "Karachi approach", "GULF_OF_OMAN KARACHI"},
    {6, 3, "Gulf of Oman to Mumbai", "GULF_OF_OMAN 20.00/69.50 MUMBAI"},
    {6, 3, "Indian west coast", "MUMBAI 15.00/73.20 11.00/75.00 8.60/76.50 COMORIN"},
    {20, 8, "Arabian Sea", "ARABIAN_SEA 10.50/64.00 7.90/73.50 COMORIN DONDRA"},
    {6, 3, "Indian east coast", "DONDRA 6.30/82.20 8.80/81.80 CHENNAI 17.50/84.00 20.50/87.50 SANDHEADS"},
    {10, 8, "Bay of Bengal", "DONDRA 5.90/82.50 BENGAL 5.90/94.00 MALACCA_N"},
    // Malacca, Singapore, South China Sea, east Asia
    {3, 12, "Strait of Malacca",
         "MALACCA_N 5.30/97.80 4.80/98.50 3.60/99.80 PORT_KLANG 2.20/101.80 1.60/102.60 SINGAPORE_W"},
    {1, 12, "Singapore Strait", "SINGAPORE_W 1.20/103.85 1.22/104.10 SINGAPORE_E"},
    {5, 10, "Southern South China Sea", "SINGAPORE_E 1.90/104.80 SCS_S 7.00/108.00 SCS_W"},
    {5, 3, "Gulf of Thailand", "SCS_S 7.00/103.00 GULF_OF_THAILAND 12.55/100.70 LAEM_CHABANG"},
    {3, 3, "Vung Tau approach", "SCS_W 10.00/108.50 VUNG_TAU"},
    {6, 10, "South China Sea", "SCS_W SCS_C 18.00/112.00 21.00/114.00 HONG_KONG"},
    {5, 3, "Manila", "SCS_C 14.50/119.50 MANILA"},
    {5, 10, "China coast",
         "HONG_KONG 22.30/115.50 23.50/117.50 TAIWAN_STRAIT 26.50/120.80 28.50/122.50 NINGBO 30.60/122.80 SHANGHAI"},
    {6, 6, "Yellow Sea", "SHANGHAI YELLOW_SEA 36.80/123.50 37.60/123.00 BOHAI 38.80/119.00 TIANJIN"},
    {4, 4, "Qingdao approach", "36.80/123.50 QINGDAO"},
    {4, 5, "Korea", "YELLOW_SEA JEJU 34.30/128.00 BUSAN"},
    {6, 5, "East China Sea", "SHANGHAI EAST_CHINA_SEA OSUMI"},
    {4, 6, "Southern Japan", "OSUMI 31.50/132.00 32.80/134.50 KII 33.20/136.50 34.40/139.00 34.55/139.50 TOKYO_OFF"},
    {2, 5, "Tokyo Bay", "TOKYO_OFF TOKYO_BAY"},
    {2, 3, "Kii Channel", "KII 33.70/135.05 34.10/135.00 34.30/135.05 OSAKA"},
    {2, 3, "Ise Bay", "33.20/136.50 34.30/137.05 34.55/136.97 ISE"},
    {6, 4, "Luzon Strait", "21.00/114.00 21.30/119.00 LUZON_STRAIT 22.00/124.00"},
    {30, 3, "Philippine Sea", "22.00/124.00 30.00/145.00 PACIFIC_NW"},
    {40, 3, "North Pacific",
         "TOKYO_OFF 34.70/140.00 35.00/142.00 PACIFIC_NW 45.00/170.00 48.50/-175.00 49.00/-160.00 48.50/-140.00 "
         "JUAN_DE_FUCA"},
    {2, 3, "Juan de Fuca", "JUAN_DE_FUCA 48.47/-124.65 48.38/-124.20 48.32/-123.80 48.22/-123.60 VANCOUVER"},
    {40, 3, "Central Pacific", "PACIFIC_NW 38.00/-170.00 35.50/-150.00 33.70/-124.00 LA"},
    {20, 1, "Hawaii", "LA 33.55/-119.80 30.00/-130.00 21.60/-156.90 21.20/-157.45 HONOLULU"},
    {6, 3, "Californian coast",
         "JUAN_DE_FUCA 46.20/-124.50 43.00/-124.90 40.00/-124.70 38.10/-123.30 SF 36.50/-122.30 35.00/-121.20 "
         "34.35/-120.70 34.20/-119.90 33.85/-118.90 LA"},
    {6, 3, "Mexican Pacific coast",
         "LA 33.00/-118.00 32.00/-117.50 31.00/-117.20 28.00/-115.60 24.50/-112.80 CABO 22.00/-109.00 20.50/-106.00 "
         "18.60/-104.60 ACAPULCO 15.30/-96.00 13.50/-92.00 11.00/-87.50 7.00/-83.00 PUNTA_MALA"},
    {3, 6, "Gulf of Panama", "PUNTA_MALA PANAMA"},
    {6, 3, "South American Pacific coast",
         "PUNTA_MALA 5.00/-81.00 -2.00/-81.60 -5.50/-81.50 CALLAO -14.00/-76.70 -15.50/-75.60 -16.80/-73.00 "
         "-18.00/-71.50 -23.50/-71.00 -30.00/-71.90 VALPARAISO"},
    {3, 2, "Jakarta", "SINGAPORE_E 1.25/104.75 0.50/105.20 -2.70/107.20 -5.00/107.00 JAKARTA"},
    {3, 1, "Sunda Strait",
         "JAKARTA -5.85/106.40 -5.80/106.00 SUNDA -6.10/105.55 -6.40/105.25 -6.76/104.98 -8.00/105.00 -20.00/110.00 "
         "FREMANTLE"},
    {4, 1, "Karimata", "0.50/105.20 KARIMATA"},
    // Oceania
    {6, 2, "Cape Leeuwin", "FREMANTLE -33.50/114.70 LEEUWIN"},
    {20, 2, "Great Australian Bight", "LEEUWIN -36.50/118.00 -37.50/130.00 -38.30/136.00 BASS_W"},
    {3, 2, "Port Phillip", "BASS_W MELBOURNE"},
    {3, 2, "Bass Strait", "BASS_W -39.40/146.00 BASS_E"},
    {6, 3, "Australian east coast",
         "BASS_E -37.50/150.50 -35.50/151.00 SYDNEY -33.00/152.20 -31.50/153.30 -29.00/153.90 BRISBANE"},
    {20, 1, "Tasman Sea", "SYDNEY -35.50/165.00 -34.30/173.50 -35.50/174.80 AUCKLAND"},
    {25, 1, "Coral Sea",
         "BRISBANE -25.00/155.00 CORAL_SEA -11.50/164.00 -2.00/157.00 2.00/150.50 12.00/143.00 20.00/143.00 "
         "24.50/141.80 28.00/141.50 TOKYO_OFF"},
    // Africa
    {8, 3, "Moroccan coast", "STVINCENT 33.00/-10.50 30.00/-11.00 CANARIES"},
    {8, 3, "West African coast", "CANARIES 25.50/-16.00 21.00/-18.00 CAPE_VERDE 10.00/-17.50 6.00/-13.00 PALMAS"},
    {6, 2, "Gulf of Guinea", "PALMAS ABIDJAN GUINEA LAGOS"},
    {25, 3, "South Atlantic", "GUINEA -5.00/8.00 -20.00/10.50 -30.00/15.50 CAPE_TOWN AGULHAS"},
    {8, 2, "South African coast", "AGULHAS -34.30/25.00 -33.60/27.50 -31.50/30.50 DURBAN"},
    {15, 1, "Mozambique Channel", "DURBAN -29.00/32.40 -27.00/33.50 -20.00/40.00 -15.00/41.50 -11.00/42.00 MOMBASA"},
    {40, 2, "Cape to Asia", "AGULHAS SOUTH_INDIAN -28.00/47.50 -18.00/65.00 -5.00/75.00 0.00/80.00 BENGAL"},
    {40, 1, "Cape to Australia", "SOUTH_INDIAN -38.50/60.00 -38.00/90.00 -36.00/110.00 LEEUWIN"},
    // Americas
    {35, 4, "North Atlantic", "CHANNEL_W 49.00/-10.00 47.80/-20.00 ATLANTIC_N 41.50/-60.00 NANTUCKET"},
    {6, 4, "New York approach", "NANTUCKET 40.30/-72.50 AMBROSE"},
    {6, 1, "Halifax", "41.50/-60.00 HALIFAX"},
    {35, 3, "Central Atlantic", "GIB_W 36.00/-10.00 36.50/-25.00 ATLANTIC_C NANTUCKET"},
    {6, 3, "US east coast", "AMBROSE 39.00/-74.00 37.00/-75.20 HATTERAS 32.50/-78.50 30.00/-80.20 FLORIDA"},
    {4, 3, "Florida Strait", "FLORIDA 24.30/-80.50 KEYS"},
    {6, 3, "Gulf of Mexico", "KEYS 24.60/-83.50 28.00/-87.50 MISSISSIPPI GALVESTON"},
    {6, 3, "Yucatan Channel", "KEYS 23.40/-83.50 YUCATAN 18.00/-83.50 13.50/-80.50 COLON"},
    {6, 3, "Windward Passage", "COLON 12.00/-77.50 17.00/-75.20 18.60/-74.70 WINDWARD 21.00/-72.60 CAICOS"},
    {15, 2, "Bahamas to Hatteras", "CAICOS 30.00/-74.50 HATTERAS"},
    {15, 2, "Eastern Caribbean", "COLON 13.50/-72.00 15.50/-66.00 ANEGADA 22.00/-60.00 ATLANTIC_C"},
    {25, 2, "Europe to South America", "CAPE_VERDE 5.00/-27.00 SAO_ROQUE"},
    {8, 3, "Brazilian coast",
         "SAO_ROQUE -8.50/-34.60 -13.00/-38.20 -18.00/-38.20 -22.20/-40.30 -23.20/-42.00 RIO -23.40/-44.50 "
         "-24.10/-45.40 SANTOS"},
    {8, 2, "South Brazil",
         "SANTOS -26.50/-47.80 -28.00/-48.10 -29.50/-48.90 -30.50/-49.50 -34.00/-52.00 -35.30/-55.00 PLATE"},
    {3, 2, "River Plate", "PLATE BUENOS_AIRES"},
};

// Brings a longitude or longitude difference into [-180, 180). For example, 190 gives -170 and 180
// gives -180. The loops also handle several turns.
double normLon(double lon) {
  while (lon >= 180) lon -= 360;
  while (lon < -180) lon += 360;
  return lon;
}

// Miles between two nearby points (a flat chart around their middle latitude).
double miles(const LanePoint& a, const LanePoint& b) {
  // One degree of latitude is 60 nautical miles, so degrees times 60 gives miles. Longitude
  // degrees shrink by the cosine of the latitude.
  const double dlat = b.lat - a.lat;
  // normLon makes a pair across the antimeridian short. For example, 179 to -179 gives a
  // difference of -358, which becomes 2 degrees rather than 358. At the equator, one degree east
  // therefore gives 60 miles.
  const double dlon = normLon(b.lon - a.lon) * std::cos((a.lat + b.lat) / 2 * Pi / 180);
  return 60 * std::hypot(dlat, dlon);
}

}  // namespace

// A function-local static, so the tables are parsed once, on the first call, and every caller
// shares that one network.
const LaneNetwork& LaneNetwork::world() {
  static const LaneNetwork network;
  return network;
}

LaneNetwork::LaneNetwork() {
  // Every junction and every point shared by two routes becomes a node; the routes are cut at the nodes.
  std::map<std::string, LanePoint> named;
  for (const Junction& j : Junctions) named[j.name] = {j.lat, j.lon};
  // A path word with its position; the key is the word's own text, which is what identifies a
  // node.
  struct Item {
    LanePoint p;
    std::string key;
  };
  std::vector<std::vector<Item>> routes;
  // Counts how often each word appears over all paths, repeats within one path included. A count
  // above one makes a point a node.
  std::map<std::string, int> uses;
  for (const Route& r : Routes) {
    std::vector<Item> items;
    std::istringstream in(r.path);
    std::string word;
    while (in >> word) {
      Item it;
      if (const auto found = named.find(word); found != named.end()) {
        it.p = found->second;
      } else {
        const auto slash = word.find('/');
        // The text before the slash is the latitude and the text after it is the longitude.
        it.p = {std::atof(word.substr(0, slash).c_str()), std::atof(word.substr(slash + 1).c_str())};
      }
      it.key = word;
      items.push_back(std::move(it));
    }
    for (const Item& it : items) ++uses[it.key];
    routes.push_back(std::move(items));
  }
  std::map<std::string, int> nodeOf;
  // Gives each new key the next node number in order of first appearance. It also adds an empty
  // edge list, so nodeEdges_ has an entry for every node before addEdge indexes it.
  auto node = [&](const std::string& key) {
    const auto [it, added] = nodeOf.emplace(key, static_cast<int>(nodeOf.size()));
    if (added) nodeEdges_.emplace_back();
    return it->second;
  };
  for (std::size_t r = 0; r < routes.size(); ++r) {
    const auto& items = routes[r];
    // The first word of a route always begins an edge. A path with a single word produces no edge,
    // because the loop below does not run.
    std::size_t start = 0;
    for (std::size_t k = 1; k < items.size(); ++k) {
      // A route is cut at its last word, at any named junction and at any point used more than
      // once. Every other word stays as an inner point of the current edge.
      const bool junction = k + 1 == items.size() || named.count(items[k].key) || uses[items[k].key] > 1;
      if (!junction) continue;
      Edge e;
      e.name = Routes[r].name;
      e.width = Routes[r].width;
      e.weight = Routes[r].weight;
      e.from = node(items[start].key);
      e.to = node(items[k].key);
      std::vector<LanePoint> points;
      // Both end points are included, so consecutive edges of a route share the point where one
      // stops and the next starts.
      for (std::size_t i = start; i <= k; ++i) points.push_back(items[i].p);
      addEdge(std::move(e), points);
      start = k;
    }
  }
  finishJunctions();
}

// The edge's points with their distances and legs; the edge is listed at its junctions.
void LaneNetwork::addEdge(Edge e, const std::vector<LanePoint>& points) {
  for (const LanePoint& p : points) {
    // along[i] is the running distance in miles from the first point. For example, three points on
    // the equator at longitudes 0, 1 and 3 give 0, 60 and 180.
    e.along.push_back(e.points.empty() ? 0 : e.along.back() + miles(e.points.back(), p));
    e.points.push_back(p);
  }
  e.length = e.along.back();
  for (std::size_t i = 0; i + 1 < e.points.size(); ++i) {
    const LanePoint& p = e.points[i];
    const LanePoint& q = e.points[i + 1];
    // The east component is scaled by the cosine of the middle latitude, as in miles(), so the
    // course matches a flat chart around the segment.
    const double dlon = normLon(q.lon - p.lon) * std::cos((p.lat + q.lat) / 2 * Pi / 180);
    // atan2(east, north) measures clockwise from north, so a leg due east gives 90 degrees and a
    // leg due west gives -90 degrees.
    const double c = std::atan2(dlon, q.lat - p.lat);
    // Adding 360 before fmod turns -90 into 270. The check below keeps the course in [0, 360).
    double deg = std::fmod(c * 180 / Pi + 360, 360);
    if (deg >= 360) deg = 0;
    // sin and cos of the course are the east and north parts of the unit direction; at() uses them
    // for sideways offsets.
    e.legs.push_back({deg, std::sin(c), std::cos(c)});
  }
  const int id = static_cast<int>(edges_.size());
  nodeEdges_[static_cast<std::size_t>(e.from)].push_back(id);
  // An edge whose two ends are the same node is listed only once there.
  if (e.to != e.from) nodeEdges_[static_cast<std::size_t>(e.to)].push_back(id);
  edges_.push_back(std::move(e));
}

// A junction is as wide as the narrowest lane that meets there.
void LaneNetwork::finishJunctions() {
  // Nodes start at a very large width so that the first edge met at a node sets its width. Must
  // run after every edge has been added, because widthAt reads these values.
  nodeWidth_.assign(nodeEdges_.size(), 1e9);
  for (const Edge& e : edges_) {
    nodeWidth_[static_cast<std::size_t>(e.from)] = std::min(nodeWidth_[static_cast<std::size_t>(e.from)], e.width);
    nodeWidth_[static_cast<std::size_t>(e.to)] = std::min(nodeWidth_[static_cast<std::size_t>(e.to)], e.width);
  }
}

LaneNetwork LaneNetwork::fromLines(const std::vector<std::vector<LanePoint>>& lines, double width,
                                   const std::string& name) {
  // Starts from the Empty constructor, not from the default one that parses the route tables.
  LaneNetwork n{Empty{}};
  std::vector<LanePoint> junctions;
  // End points within one mile of an existing junction join it, with the earliest junction found
  // winning. Inner points of a line never become nodes, so lines that cross midway stay
  // unconnected. The search is linear over all junctions so far.
  auto node = [&](const LanePoint& p) {
    for (std::size_t j = 0; j < junctions.size(); ++j)
      if (miles(junctions[j], p) < 1) return static_cast<int>(j);
    junctions.push_back(p);
    n.nodeEdges_.emplace_back();
    return static_cast<int>(junctions.size() - 1);
  };
  for (const auto& line : lines) {
    // Lines with fewer than two points are dropped, since an edge needs at least one segment.
    if (line.size() < 2) continue;
    Edge e;
    e.name = name;
    e.width = width;
    // All lines here get the same weight and the given width.
    e.weight = 1;
    e.from = node(line.front());
    e.to = node(line.back());
    n.addEdge(std::move(e), line);
  }
  n.finishJunctions();
  return n;
}

// Distances are compared in degrees on a flat chart around the query point, with longitudes scaled
// by the cosine of its latitude. That is enough to rank segments. With no edges, the
// default-constructed Place is returned.
LaneNetwork::Place LaneNetwork::nearest(double lat, double lon) const {
  Place best;
  double bestMiles = 1e30;
  const double c = std::cos(lat * Pi / 180);
  for (std::size_t k = 0; k < edges_.size(); ++k) {
    const Edge& e = edges_[k];
    for (std::size_t i = 0; i + 1 < e.points.size(); ++i) {
      const double ax = normLon(e.points[i].lon - lon) * c, ay = e.points[i].lat - lat;
      const double dx = normLon(e.points[i + 1].lon - e.points[i].lon) * c, dy = e.points[i + 1].lat - e.points[i].lat;
      const double len = dx * dx + dy * dy;
      // t is the projection of the query point onto the segment, clamped to [0, 1], so points
      // beyond either end measure to that end.
      const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0;
      const double d = std::hypot(ax + t * dx, ay + t * dy);
      if (d < bestMiles) {
        bestMiles = d;
        // The along value is interpolated. For example, a 60-mile segment from (0,0) to (0,1) and
        // a query at latitude 0.1, longitude 0.5 give t = 0.5, a distance of 0.1 degrees, and
        // along[i] + 30 miles.
        best = {static_cast<int>(k), e.along[i] + t * (e.along[i + 1] - e.along[i])};
      }
    }
  }
  return best;
}

// The result starts and ends at the exact positions of the two Places, with lane points between
// them in order of travel. It is empty when either Place names no edge.
std::vector<LanePoint> LaneNetwork::path(Place from, Place to) const {
  const auto valid = [&](const Place& p) { return p.edge >= 0 && static_cast<std::size_t>(p.edge) < edges_.size(); };
  if (!valid(from) || !valid(to)) return {};
  const Edge& a = edges_[static_cast<std::size_t>(from.edge)];
  const Edge& b = edges_[static_cast<std::size_t>(to.edge)];
  // The points of an edge strictly between two distances along it, in the order of travel.
  const auto inner = [](const Edge& e, double d0, double d1, std::vector<LanePoint>& out) {
    if (d0 < d1) {
      for (std::size_t i = 0; i < e.points.size(); ++i)
        if (e.along[i] > d0 && e.along[i] < d1) out.push_back(e.points[i]);
    } else {
      for (std::size_t i = e.points.size(); i-- > 0;)
        if (e.along[i] < d0 && e.along[i] > d1) out.push_back(e.points[i]);
    }
  };
  std::vector<LanePoint> out{at(a, from.along, true, 0)};
  // Both Places on one edge: the route just follows that edge between them.
  if (from.edge == to.edge) {
    inner(a, from.along, to.along, out);
    out.push_back(at(b, to.along, true, 0));
    return out;
  }
  // Junctions by their distance from the start, leaving by either end of the first edge.
  std::vector<double> dist(nodeEdges_.size(), 1e30);
  std::vector<int> via(nodeEdges_.size(), -1);  // the edge the best way came in on
  using Item = std::pair<double, int>;
  // A min-heap on distance, so the closest unsettled node is taken first.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  // Records a shorter way to a node and queues it again. Older, longer entries stay in the heap
  // and are skipped when popped.
  const auto reach = [&](int node, double d, int edge) {
    if (d < dist[static_cast<std::size_t>(node)]) {
      dist[static_cast<std::size_t>(node)] = d;
      via[static_cast<std::size_t>(node)] = edge;
      open.emplace(d, node);
    }
  };
  // Both ends of the first edge are seeds, at the miles left to each end. Their via is the first
  // edge itself, which later marks where the walk back stops.
  reach(a.from, from.along, from.edge);
  reach(a.to, a.length - from.along, from.edge);
  while (!open.empty()) {
    const auto [d, node] = open.top();
    open.pop();
    // A stale heap entry for a node already reached more cheaply.
    if (d > dist[static_cast<std::size_t>(node)]) continue;
    for (const int k : nodeEdges_[static_cast<std::size_t>(node)]) {
      // The first edge is not crossed whole, since its two ends were already seeded with the
      // partial distances.
      if (k == from.edge) continue;
      const Edge& e = edges_[static_cast<std::size_t>(k)];
      reach(e.from == node ? e.to : e.from, d + e.length, k);
    }
  }
  // The search runs over every node without stopping early, because the cost to the target is
  // needed through both ends of the last edge.
  const double viaFrom = dist[static_cast<std::size_t>(b.from)] + to.along;
  const double viaTo = dist[static_cast<std::size_t>(b.to)] + b.length - to.along;
  // When neither end of the last edge can be reached, the route is a straight two-point line.
  if (std::min(viaFrom, viaTo) >= 1e30) return {out.front(), at(b, to.along, true, 0)};
  // Back from the last junction to the first edge, then the points in the order of travel.
  int node = viaFrom <= viaTo ? b.from : b.to;
  std::vector<std::pair<int, int>> legs;  // edge, the junction it leads to
  while (via[static_cast<std::size_t>(node)] != from.edge) {
    const int k = via[static_cast<std::size_t>(node)];
    legs.emplace_back(k, node);
    const Edge& e = edges_[static_cast<std::size_t>(k)];
    node = e.to == node ? e.from : e.to;
  }
  std::reverse(legs.begin(), legs.end());
  // Leaves the first edge towards the end the walk back arrived at.
  inner(a, from.along, node == a.from ? -1.0 : a.length + 1, out);
  for (const auto& [k, end] : legs) {
    const Edge& e = edges_[static_cast<std::size_t>(k)];
    // An edge whose to is the junction it leads to is travelled forwards; otherwise its points are
    // taken in reverse.
    if (e.to == end) inner(e, -1.0, e.length + 1, out);
    else inner(e, e.length + 1, -1.0, out);
  }
  // Enters the last edge from the end chosen above and runs up to the target distance.
  inner(b, viaFrom <= viaTo ? -1.0 : b.length + 1, to.along, out);
  out.push_back(at(b, to.along, true, 0));
  return out;
}

// Same projection as nearest, but the result is in nautical miles, 60 to each degree. With no
// edges it is 1e30.
double LaneNetwork::milesFrom(double lat, double lon) const {
  double best = 1e30;
  const double c = std::cos(lat * Pi / 180);
  for (const Edge& e : edges_)
    for (std::size_t i = 0; i + 1 < e.points.size(); ++i) {
      const double ax = normLon(e.points[i].lon - lon) * c, ay = e.points[i].lat - lat;
      const double dx = normLon(e.points[i + 1].lon - e.points[i].lon) * c, dy = e.points[i + 1].lat - e.points[i].lat;
      const double len = dx * dx + dy * dy;
      const double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0;
      best = std::min(best, 60 * std::hypot(ax + t * dx, ay + t * dy));
    }
  return best;
}

// A lane narrows to its junction widths at its ends and widens by one mile for every four miles
// travelled away from them, never exceeding its own width. For example, a 20-mile lane leaving a
// junction of width 3 is 5.5 miles wide 10 miles out and reaches 20 at 68 miles. Needs
// finishJunctions to have run.
double LaneNetwork::widthAt(const Edge& e, double distance) const {
  distance = std::clamp(distance, 0.0, e.length);
  const double atStart = nodeWidth_[static_cast<std::size_t>(e.from)] + distance / 4;
  const double atEnd = nodeWidth_[static_cast<std::size_t>(e.to)] + (e.length - distance) / 4;
  return std::min({e.width, atStart, atEnd});
}

// Distance is clamped to the edge. forward chooses the direction of travel for the course and the
// side. offset is in nautical miles, positive to starboard of that direction. The course, in
// degrees, is written only when a pointer is given.
LanePoint LaneNetwork::at(const Edge& e, double distance, bool forward, double offset, double* course) const {
  distance = std::clamp(distance, 0.0, e.length);
  const auto upper = std::upper_bound(e.along.begin(), e.along.end(), distance);
  // upper_bound finds the first point past the distance, so k is the segment that holds it. k is
  // at least 0 and at most size - 2, so a distance equal to length uses the last segment with t =
  // 1.
  std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, upper - e.along.begin())) - 1;
  k = std::min(k, e.points.size() - 2);
  const LanePoint& a = e.points[k];
  const LanePoint& b = e.points[k + 1];
  const double span = e.along[k + 1] - e.along[k];
  // A zero-length segment from repeated points gives t = 0 instead of dividing by zero.
  const double t = span > 0 ? (distance - e.along[k]) / span : 0;
  // Longitude is interpolated the short way across the antimeridian; the result is normalised at
  // the end.
  const double dlon = normLon(b.lon - a.lon);
  LanePoint p{a.lat + t * (b.lat - a.lat), a.lon + t * dlon};
  // The course of a segment is taken at its middle: the segments are short enough for that.
  const Edge::Leg& leg = e.legs[k];
  double bearing = forward ? leg.course : leg.course + 180;
  if (bearing >= 360) bearing -= 360;
  if (offset != 0) {
    // Starboard is a quarter turn to the right of the course.
    const double north = forward ? -leg.sin : leg.sin, east = forward ? leg.cos : -leg.cos;
    p.lat += offset / 60 * north;
    // Longitude degrees per mile grow by 1/cos(latitude). The cosine is floored at 0.05 so that
    // offsets near the poles stay finite.
    p.lon += offset / 60 * east / std::max(0.05, std::cos(p.lat * Pi / 180));
  }
  p.lon = normLon(p.lon);
  if (course) *course = bearing >= 360 ? 0 : bearing;
  return p;
}

}  // namespace tdw
