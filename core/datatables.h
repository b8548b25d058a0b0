// Reference tables and small user lists that live for the whole run: the loading of the countries with their
// flags (the table itself and its MID look-ups are core/countries.h, which this includes), the ports of the
// loaded chart's area, the inland (ERI) ship-type names, the user's notes per vessel, favourite views and
// reference points; and the helpers every window uses (JSON files, time and UTF-8 conversion, resource
// pictures).
//
// Data files (members of the container "json.dat" in the program folder):
//   cinfo.json  [[MID, "name", "ISO", aliasMID], ...]   MID and alias 0..1099; ISO may be ""
//   ports.json  [["code", lat, lon, "i3", "i4", "i5", i6, i7, i8, i9, i10, "name", MID], ...] sorted by code
//   res/<NAME>.png  pictures by resource name in upper case: FLAG_<ISO> or FLAG_<MID>, ICON_ANCHOR, ICON_OBJECT_0..5
// All loaders and savers run on the UI thread; LoadCountries runs before the worker threads start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cjson/cJSON.h>

#include "core/countries.h"
#include "core/mercator.h"

class TTGZContainer;

namespace tdw {
class IniSnapshot;
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
}  // namespace tdw
using JsonPtr = std::unique_ptr<cJSON, tdw::JsonDeleter>;

struct TPortInfo {
  QString name;        // item 11
  QString code;        // item 0: UN/LOCODE, its first two letters the country
  double lat = 0;      // item 1
  double lon = 0;      // item 2
  double x = 0;        // LonToX(lon) for the loaded chart
  double y = 0;        // LatToY(lat) for the loaded chart
  QString item4;
  QString item3;
  QString item5;
  std::int32_t item6 = 0;
  std::int32_t item7 = 0;
  std::int32_t item8 = 0;
  std::int32_t item9 = 0;
  std::int32_t item10 = 0;
  std::uint16_t mid = 0;  // item 12
};

struct TFAVORITES {
  QString name;
  double LatMin = 0;
  double LatMax = 0;
  double LonMin = 0;
  double LonMax = 0;
  double CLat = 0;
  double CLon = 0;
  std::int32_t Zoom = -1;  // tile zoom of the view, -1 when unknown
};

struct TREFPOINT {
  QString name;
  CGeoPoint point;
};

extern std::vector<TPortInfo> portList;
// Counts the loads of portList, so that a window holding a port index can tell that the index may now
// name another port.
extern std::uint32_t portListGeneration;
extern std::map<std::uint32_t, QString> ShipTypeNames;
extern std::map<std::uint32_t, QString> vesselNotes;
extern std::vector<TFAVORITES> favoriteViews;
extern std::vector<TREFPOINT> refPoints;
extern QImage anchorIcon;
extern std::array<QImage, 6> objectIcons;
extern QString memTotalText;
extern QString memAvailText;
extern QString screenText;
// Called by SaveFavoriteViews with its refresh flag set; the main window refills its favourites box here.
extern std::function<void()> favoriteViewsRefresh;

// A JSON file of the program folder, or with `fromContainer` the member of that name in "json.dat". Null when
// the member or file is missing or does not parse. A missing "json.dat" raises tdw::ContainerError.
JsonPtr LoadJsonFile(const QString& name, bool fromContainer);

// Fills CountryTable (core/countries.h) from "cinfo.json" with the flags of "json.dat".
void LoadCountries();

bool LoadPortsInBox(double xmin, double ymin, double xmax, double ymax);
int FindPortByCode(const QString& code);
int FindPortNear(double x, double y, double tolerance);

void LoadEriShipTypes();

// The notes file is "notes" in the program folder (a copy named "Notes" from another system is read when there
// is no "notes"); it is always written as "notes".
void LoadNotes();
void SaveNotes();

// The older form of the section ("Number" and edges in metres) is converted once: read from one parsed copy of
// the file and written back in the current form in one write.
void LoadFavoriteViews();
void LoadFavoriteViews(const tdw::IniSnapshot& ini);
// Raises tdw::IniError when tdw.ini cannot be written.
void SaveFavoriteViews(bool refresh);
// The tile zoom at which a view's latitude span fills a window of that height in a 256-pixel tile pyramid:
// log2(height x 360 / span) - 8, plus 0.5, truncated toward zero; not kept within the tile zooms (a tall
// world view gives 1, a span of a few metres 20 and more). A view without a span (equal edges, not a number)
// or a window without height gives the widest tile zoom; a quotient that overflows the deepest.
int FavoriteViewZoom(double latMin, double latMax, int windowHeight);

// Reference points are stored in Mercator metres whatever chart is loaded, with enough digits to read back the
// same number; on loading their latitude and longitude are rounded to six decimals. The stored count is taken
// only as far as the section holds points.
void LoadRefPoints();
void LoadRefPoints(const tdw::IniSnapshot& ini);
void SaveRefPoints();
// Recomputes every reference point's chart x and y for the chart kind now loaded (after a switch of kind).
void UpdateRefPointsForChart();

QDateTime UnixToDateTime(std::int64_t unixSeconds, bool utc);
// Strict UTF-8 of a zero-terminated text; empty when it is invalid or needs more than 299 UTF-16 units.
QString Utf8ToUnicode(const char* text);
QString Utf8ToUnicode(std::string_view text);

// Loads a picture resource (names match without regard to case) from "json.dat", or from `container` when
// given; any failure leaves `image` null.
void LoadGraphicFromResource(QImage& image, const QString& name, TTGZContainer* container = nullptr);
// Loads anchorIcon and objectIcons.
void LoadIcons();
QString GetOSVersionText();

// True when `code` is a plain file name and a language of the language list "lang/langs.json" (the loose file
// of the program folder first, else the member of "json.dat").
bool IsListedLanguage(const QString& code);
