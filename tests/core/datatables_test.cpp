// Data tables: countries and flags, ports, ERI names, notes, favourite views, reference points and helpers.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/tgzcontainer.h"
#include "core/tilecoords.h"
#include "platform/inifile.h"
#include "support/containers.h"
#include "support/programfolder.h"

using tdw::test::readFileBytes;
using tdw::test::writeFileBytes;

namespace {

// Shorthand for the shared helper that returns the PNG bytes of a w by h picture filled with one
// colour; flags and icons are put into json.dat this way.
std::string png(int w, int h, QRgb colour) { return tdw::test::pngBytes(w, h, colour); }

// Fixture for tests that touch the global tables. Each test gets its own program folder, so the
// json.dat, tdw.ini and notes files written here land in that folder.
class DataTablesTest : public ::testing::Test {
 protected:
  // The tables are process-wide globals, so each one is reset before every test. Otherwise
  // records, ports, notes, views or points left by an earlier test would shift the counts and
  // indices checked here.
  void SetUp() override {
    CountryTable.fill(nullptr);
    portList.clear();
    vesselNotes.clear();
    favoriteViews.clear();
    refPoints.clear();
    // Cleared so that a refresh callback from an earlier test, which captures that test's locals
    // by reference, is never called once that test has ended.
    favoriteViewsRefresh = nullptr;
    tileMode = false;
  }
  // tileMode is global as well. Resetting it afterwards keeps a test that ends in tile mode from
  // changing the chart coordinates seen by the next test.
  void TearDown() override { tileMode = false; }
  // Packs the given name and content pairs into json.dat, the container that the loaders read data
  // files and pictures from.
  void writeJsonDat(const tdw::test::Members& members) { tdw::test::writeContainer(folder_.file("json.dat"), members); }
  // Opens tdw.ini afresh on each call, so the checks see what the code under test actually wrote
  // to disk.
  tdw::IniFile tdwIni() const { return tdw::IniFile(folder_.file("tdw.ini")); }
  tdw::test::ProgramFolder folder_;
};

}  // namespace

// Pairs of MMSI and expected MID, where 0 means none. In the cases, 111232123 gives 232 from its
// fourth to sixth digits, and 992110090 and 982110090 give 211 from digits three to five.
// Nine-digit numbers from 200000000 to 799999999 give their first three digits, and 800000001
// gives 0. Inputs with ten digits (1000000000) or six (999999) give 0.
TEST(DataTables, MidOfMmsi) {
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {970000013, 1099}, {972000007, 1098}, {974000009, 1098}, {973000001, 0},  {111232123, 232}, {112232123, 0},
      {992110090, 211},  {982110090, 211},  {211000099, 211},  {800000001, 0},  {70000001, 0},     {1000000000, 0},
      {135000000, 0},    {999999, 0},       {1000000, 0},      {200000000, 200}, {799999999, 799}, {999999999, 0},
      {991990000, 0},    {981000000, 0},    {111800123, 0},    {950000000, 0},
  };
  // The MMSI is streamed on failure so that a mismatch names its case.
  for (const auto& [mmsi, mid] : cases) EXPECT_EQ(GetMIDFromMMSI(mmsi), mid) << mmsi;
}

// Builds the expected MID for every code from 0 to 999 out of the ranges, then checks each code
// from -1 to 1000, so an off-by-one at any range edge shows up.
TEST(DataTables, MidOfEuropeanNumberAtEveryRangeEdge) {
  struct Range {
    int from, to, mid;
  };
  const Range table[] = {
      {1, 19, 226},    {20, 39, 244},   {40, 59, 211},   {60, 69, 205},   {70, 79, 269},   {100, 119, 257},
      {120, 139, 219}, {140, 159, 232}, {160, 169, 251}, {170, 179, 250}, {180, 189, 263}, {200, 219, 253},
      {220, 239, 230}, {240, 259, 261}, {260, 269, 276}, {270, 279, 277}, {280, 289, 275}, {300, 309, 203},
      {310, 319, 252}, {320, 329, 270}, {330, 339, 267}, {350, 359, 238}, {360, 369, 279}, {370, 379, 478},
      {380, 399, 243}, {400, 419, 273}, {420, 439, 272}, {440, 449, 206}, {450, 459, 214}, {460, 469, 264},
      {470, 479, 207}, {480, 489, 213}, {500, 519, 271}, {520, 539, 237}, {540, 549, 209}, {550, 559, 201},
      {560, 569, 274}, {570, 579, 278}, {580, 589, 262}, {600, 619, 247}, {620, 639, 224}, {640, 649, 202},
      {650, 659, 215}, {660, 669, 254}, {670, 679, 268}, {700, 719, 265}, {720, 739, 316}, {740, 759, 338},
      {760, 769, 428}, {800, 809, 423}, {810, 819, 436}, {840, 849, 434}, {850, 859, 437}, {860, 869, 422},
  };
  // Value-initialised to zero, so codes that no range covers expect 0. Examples are 80 to 99 and
  // 340 to 349.
  std::array<int, 1000> expected{};
  for (const auto& r : table) {
    for (int d = r.from; d <= r.to; ++d) expected[static_cast<std::size_t>(d)] = r.mid;
  }
  // -1 and 1000 lie outside the array, so want is set to 0 for them rather than read out of
  // bounds.
  for (int d = -1; d <= 1000; ++d) {
    const int want = (d >= 0 && d < 1000) ? expected[static_cast<std::size_t>(d)] : 0;
    EXPECT_EQ(GetMIDFromENI(d), want) << d;
  }
  // Spot checks at the edges: 85 falls in the gap between 79 and 100, 40 starts a range, 869 ends
  // the last range and 870 lies just past it.
  EXPECT_EQ(GetMIDFromENI(85), 0);
  EXPECT_EQ(GetMIDFromENI(40), 211);
  EXPECT_EQ(GetMIDFromENI(869), 422);
  EXPECT_EQ(GetMIDFromENI(870), 0);
}

// Each cinfo.json row holds a MID, a name, an ISO code and a target MID. The cases show that a row
// whose target differs shares the target's record, that rows which are out of range, negative,
// short, non-numeric or not arrays give no entry, and that flags are found by ISO code or by MID.
TEST_F(DataTablesTest, CountriesWithAliasesAndFlags) {
  writeJsonDat({
      {"cinfo.json",
       "[[211,\"Germany\",\"de\",211],[218,\"Germany (old)\",\"DE\",211],[204,\"Azores\",\"\",204],"
       "[205,\"Belgium\",\"be\",205],[206,\"Alias of nothing\",\"XX\",300],[1100,\"Too big\",\"TB\",1100],"
       "[-1,\"Negative\",\"NG\",-1],[207,\"Bad alias\",\"BA\",5000],[\"x\",\"Not a number\",\"\",1],"
       "[208,\"Short\"],{\"not\":\"array\"},[209,\"Fran\\u00e7e \\u20ac\",\"fr\",209]]"},
      {"res/FLAG_DE.png", png(23, 13, 0xFF00FF00)},
      {"res/FLAG_204.png", png(16, 11, 0xFFFF0000)},  // scaled to the flag size
  });
  LoadCountries();
  ASSERT_NE(CountryTable[211], nullptr);
  EXPECT_EQ(CountryTable[211]->name, "Germany");
  // The file says "de" but the record holds "DE", so the code is upper-cased on load. The flag is
  // then found as FLAG_DE.png.
  EXPECT_EQ(CountryTable[211]->iso, "DE");
  EXPECT_EQ(CountryTable[211]->flag.size(), QSize(23, 13));
  EXPECT_EQ(CountryTable[211]->flag.pixel(5, 5), 0xFF00FF00u);
  // This is pointer equality, so MID 218 takes Germany's name and code, and its own name "Germany
  // (old)" is not kept.
  EXPECT_EQ(CountryTable[218], CountryTable[211]);  // the alias shares the record
  ASSERT_NE(CountryTable[204], nullptr);
  EXPECT_EQ(CountryTable[204]->iso, "");
  // With an empty ISO code the picture named FLAG_204 is used, and its 16 by 11 pixels come out at
  // 23 by 13.
  EXPECT_EQ(CountryTable[204]->flag.size(), QSize(23, 13));  // flag found by MID
  ASSERT_NE(CountryTable[205], nullptr);
  EXPECT_TRUE(CountryTable[205]->flag.isNull());  // no picture: the country stays, without flag
  // 206 points to 300, which has no record. 207 points to 5000, beyond the table. 208 has only two
  // fields. None of them gets a record.
  EXPECT_EQ(CountryTable[206], nullptr);          // alias to a MID without record
  EXPECT_EQ(CountryTable[207], nullptr);
  EXPECT_EQ(CountryTable[208], nullptr);
  ASSERT_NE(CountryTable[209], nullptr);
  EXPECT_EQ(CountryTable[209]->name, QString::fromUtf8("Fran\xc3\xa7" "e \xe2\x82\xac"));
  EXPECT_EQ(FindCountryByISO("de"), 211);
  EXPECT_EQ(FindCountryByISO("FR"), 209);
  EXPECT_EQ(FindCountryByISO("zz"), -1);
  EXPECT_EQ(FindCountryByISO(""), 204);  // the lowest MID whose record has that code
}

// Without json.dat, LoadCountries throws ContainerError while LoadPortsInBox returns false. Once a
// container exists but lacks the needed entry, neither call throws.
TEST_F(DataTablesTest, MissingDataFiles) {
  EXPECT_THROW(LoadCountries(), tdw::ContainerError);  // no json.dat
  EXPECT_FALSE(LoadPortsInBox(-1e9, -1e9, 1e9, 1e9));
  writeJsonDat({{"other.json", "[]"}});
  LoadCountries();  // no cinfo.json: the table stays empty
  EXPECT_TRUE(std::all_of(CountryTable.begin(), CountryTable.end(), [](auto* c) { return c == nullptr; }));
  EXPECT_FALSE(LoadPortsInBox(-1e9, -1e9, 1e9, 1e9));
}

// lang/en.json exists both inside the container and as a loose file, each with a different "from"
// value. The second argument chooses which copy is read.
TEST_F(DataTablesTest, LoadJsonFileLooseAndFromTheContainer) {
  writeJsonDat({{"lang/en.json", "{\"from\":\"container\"}"}, {"bad.json", "{nope"}});
  writeFileBytes(folder_.file("lang/en.json"), "{\"from\":\"loose\"}");
  // Returns the "from" member of the parsed object, or "<null>" when loading failed, so a failure
  // message shows which copy was read.
  const auto text = [](const JsonPtr& j) {
    return j ? std::string(cJSON_GetObjectItem(j.get(), "from")->valuestring) : std::string("<null>");
  };
  EXPECT_EQ(text(LoadJsonFile("lang/en.json", true)), "container");
  EXPECT_EQ(text(LoadJsonFile("lang/en.json", false)), "loose");
  // Malformed JSON or a missing entry gives a null pointer rather than an exception.
  EXPECT_EQ(LoadJsonFile("bad.json", true), nullptr);
  EXPECT_EQ(LoadJsonFile("missing.json", true), nullptr);
  EXPECT_EQ(LoadJsonFile("missing.json", false), nullptr);
  // A file just outside the program folder, reached either by a "../" path or by an absolute path,
  // is refused in both cases.
  writeFileBytes(folder_.path().parent_path() / "outside.json", "{\"from\":\"outside\"}");
  EXPECT_EQ(LoadJsonFile("../outside.json", false), nullptr);
  EXPECT_EQ(LoadJsonFile(QString::fromStdString((folder_.path().parent_path() / "outside.json").string()), false),
            nullptr);
}

// Each port row holds a code, latitude, longitude, three strings, five integers, a name and a MID.
// DEXXX lies north of the box and USNYC lies far outside it. DEZZZ has a text latitude. None of
// these three appears.
TEST_F(DataTablesTest, PortsInTheBox) {
  writeJsonDat({{"ports.json",
                 "[[\"BEANR\",51.2,4.4,\"a\",\"b\",\"c\",1,2,3,4,5,\"Antwerp\",205],"
                 "[\"DEHAM\",53.5,10.0,\"\",\"\",\"\",0,0,0,0,0,\"Hamburg\",211],"
                 "[\"DEXXX\",54.0,10.0,\"\",\"\",\"\",0,0,0,0,0,\"\",211],"
                 "[\"DEZZZ\",\"bad\",10.0,\"\",\"\",\"\",0,0,0,0,0,\"Bad\",211],"
                 "[\"NLRTM\",51.9,4.5,\"\",\"\",\"\",0,0,0,0,-7,\"Rotterdam\",244],"
                 "[\"USNYC\",40.7,-74.0,\"\",\"\",\"\",0,0,0,0,0,\"New York\",366]]"}});
  // The box is given in the coordinates from LonToX and LatToY with second argument 0, the same
  // form in which each port's x and y are kept.
  const double xmin = LonToX(4.4, 0);  // Antwerp exactly on the edge
  const double xmax = LonToX(10.0, 0);
  const double ymin = LatToY(50.0, 0);
  const double ymax = LatToY(53.5, 0);  // Hamburg exactly on the edge
  ASSERT_TRUE(LoadPortsInBox(xmin, ymin, xmax, ymax));
  // Three of the six rows remain, in file order.
  ASSERT_EQ(portList.size(), 3u);
  EXPECT_EQ(portList[0].code, "BEANR");
  EXPECT_EQ(portList[1].code, "DEHAM");
  EXPECT_EQ(portList[2].code, "NLRTM");
  const TPortInfo& a = portList[0];
  EXPECT_EQ(a.name, "Antwerp");
  EXPECT_EQ(a.lat, 51.2);
  EXPECT_EQ(a.x, LonToX(4.4, 0));
  EXPECT_EQ(a.y, LatToY(51.2, 0));
  EXPECT_EQ(a.item3, "a");
  EXPECT_EQ(a.item4, "b");
  EXPECT_EQ(a.item5, "c");
  // The five integer fields are read in file order. Rotterdam's negative last field, -7, is kept
  // as it is.
  EXPECT_EQ(std::vector<int>({a.item6, a.item7, a.item8, a.item9, a.item10}), std::vector<int>({1, 2, 3, 4, 5}));
  EXPECT_EQ(a.mid, 205);
  EXPECT_EQ(portList[2].item10, -7);

  // Returns the index into portList. The match is exact and case-sensitive, and -1 means not
  // found.
  EXPECT_EQ(FindPortByCode("DEHAM"), 1);
  EXPECT_EQ(FindPortByCode("NLRTM"), 2);
  EXPECT_EQ(FindPortByCode("deham"), -1);
  EXPECT_EQ(FindPortByCode("USNYC"), -1);  // outside the box
  EXPECT_EQ(FindPortByCode(""), -1);
  // An offset of 4.5 on both axes is 6.36 in a straight line, yet it counts as within 5, while an
  // offset of 6 on x alone does not. So nearness is judged per axis.
  EXPECT_EQ(FindPortNear(portList[1].x + 4.5, portList[1].y - 4.5, 5), 1);
  EXPECT_EQ(FindPortNear(portList[1].x + 6, portList[1].y, 5), -1);
  // With a radius of 1e9 every port qualifies, and the result is 0 even though the point lies on
  // Rotterdam. The first match in list order wins, not the closest one.
  EXPECT_EQ(FindPortNear(portList[2].x, portList[2].y, 1e9), 0);  // the first in list order

  // A tiny box still returns true and leaves the list empty, so ports from the previous load are
  // gone.
  ASSERT_TRUE(LoadPortsInBox(0, 0, 1, 1));  // reloading empties the list first
  EXPECT_TRUE(portList.empty());
}

// No json.dat is written here, so these names do not come from the container. Codes that are not
// listed, such as 8001, get no entry.
TEST_F(DataTablesTest, EriShipTypes) {
  LoadEriShipTypes();
  EXPECT_EQ(ShipTypeNames.size(), 67u);
  EXPECT_EQ(ShipTypeNames.at(8000), "Vessel, type unknown");
  EXPECT_EQ(ShipTypeNames.at(8280), "Pushtow, eigth cargo barges");
  EXPECT_EQ(ShipTypeNames.at(8444), "Passenger ship without accomodation");
  EXPECT_EQ(ShipTypeNames.at(1910), "Hydrofoil");
  EXPECT_EQ(ShipTypeNames.count(8001), 0u);
}

// Notes are written to "notes" as a JSON array ordered by MMSI (5, then 211000001, then
// 244123456), and reading the file back gives an equal map.
TEST_F(DataTablesTest, NotesRoundTripAsCompactAscii) {
  const QString astral = QString::fromUtf8("\xf0\x9f\x9a\xa2");  // a ship, outside the basic plane
  vesselNotes[244123456] = QString::fromUtf8("caf\xc3\xa9 / \"quoted\" \\ tab\t") + astral;
  vesselNotes[211000001] = QString(1024, u'n');
  vesselNotes[5] = "";
  SaveNotes();
  // Saving uses only the lower-case name and never creates the capitalised one.
  EXPECT_FALSE(std::filesystem::exists(folder_.file("Notes")));
  const std::string file = readFileBytes(folder_.file("notes"));
  // rfind with position 0 returns 0 only when the file starts with this prefix. That proves both
  // the ascending MMSI order and the absence of spaces.
  EXPECT_EQ(file.rfind("[{\"MMSI\":5,\"Note\":\"\"},{\"MMSI\":211000001,\"Note\":\"" + std::string(1024, 'n') + "\"},", 0), 0u)
      << file.substr(0, 60);
  EXPECT_NE(file.find("{\"MMSI\":244123456,\"Note\":\"caf\\u00e9 \\/ \\\"quoted\\\" \\\\ tab\\t\\ud83d\\udea2\"}]"),
            std::string::npos)
      << file;
  // Every byte is printable ASCII, so no raw newline, tab or UTF-8 byte reaches the file.
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) { return c >= 32 && c < 127; }));

  const auto saved = vesselNotes;
  vesselNotes.clear();
  LoadNotes();
  EXPECT_EQ(vesselNotes, saved);
}

// A missing file, or one whose top level is not an array, leaves the map as it was. An array
// replaces the whole map, which is why "kept" is gone after the list below is read.
TEST_F(DataTablesTest, NotesFilesThatAreNotLists) {
  vesselNotes[1] = "kept";
  LoadNotes();  // no file
  EXPECT_EQ(vesselNotes.size(), 1u);
  for (const char* text : {"{\"MMSI\":2,\"Note\":\"x\"}", "not json", "\"text\""}) {
    writeFileBytes(folder_.file("notes"), text);
    LoadNotes();
    EXPECT_EQ(vesselNotes.at(1), "kept") << text;
  }
  // Elements that are not objects, that lack MMSI or Note, or that have a negative MMSI are
  // skipped. An over-long note is cut rather than dropped: 3000 characters come back as 2047.
  writeFileBytes(folder_.file("notes"),
                 "[1,{\"MMSI\":7},{\"Note\":\"x\"},{\"MMSI\":-1,\"Note\":\"neg\"},{\"MMSI\":8,\"Note\":\"eight\"},"
                 "{\"MMSI\":9,\"Note\":\"" + std::string(3000, 'x') + "\"}]");
  LoadNotes();
  EXPECT_EQ(vesselNotes.size(), 2u);
  EXPECT_EQ(vesselNotes.at(8), "eight");
  EXPECT_EQ(vesselNotes.at(9).size(), 2047);

  // A copy written under the other spelling is read when there is no "notes".
  std::filesystem::remove(folder_.file("notes"));
  // This fallback to "Notes" is used only because "notes" was removed first.
  writeFileBytes(folder_.file("Notes"), "[{\"MMSI\":3,\"Note\":\"legacy\"}]");
  LoadNotes();
  EXPECT_EQ(vesselNotes.size(), 1u);
  EXPECT_EQ(vesselNotes.at(3), "legacy");
}

// The view after the one named "0" must still load, so a name that reads as zero neither ends nor
// empties the list.
TEST_F(DataTablesTest, FavoriteViewsRoundTripIncludingAViewNamedZero) {
  favoriteViews = {{"North Sea", 51.0, 58.5, -2.0, 9.25, 54.75, 3.625, 6},
                   {"0", -1.5, 1.5, 100.0, 104.0, 0.0, 102.0, 8},
                   {"After zero", 10, 11, 12, 13, 10.5, 12.5, -1}};
  int refreshed = 0;
  // Counts the calls of the refresh hook. Saving with true calls it once, and saving with false
  // never does.
  favoriteViewsRefresh = [&] { ++refreshed; };
  SaveFavoriteViews(false);
  EXPECT_EQ(refreshed, 0);
  SaveFavoriteViews(true);
  EXPECT_EQ(refreshed, 1);
  const auto saved = favoriteViews;
  favoriteViews.clear();
  LoadFavoriteViews();
  ASSERT_EQ(favoriteViews.size(), 3u);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const auto& a = saved[i];
    const auto& b = favoriteViews[i];
    EXPECT_EQ(a.name, b.name);
    // The doubles are compared exactly, so values such as 3.625, 9.25 and 102.0 must survive the
    // text form in tdw.ini unchanged.
    EXPECT_EQ(std::vector<double>({a.LatMin, a.LatMax, a.LonMin, a.LonMax, a.CLat, a.CLon}),
              std::vector<double>({b.LatMin, b.LatMax, b.LonMin, b.LonMax, b.CLat, b.CLon}));
    EXPECT_EQ(a.Zoom, b.Zoom);
  }
  // A shorter list leaves no keys of the longer one behind.
  favoriteViews.resize(1);
  SaveFavoriteViews(false);
  // One view leaves 8 keys: a name, six numbers and a zoom, with no count key. The keys for views
  // 2 and 3 must be removed.
  EXPECT_EQ(tdwIni().readSection("FavoriteViews").size(), 8);
}

// The older form holds Number plus NameN and XMIN, YMIN, XMAX and YMAX in metres for each view.
// Loading converts it, rewrites the section and calls the refresh hook once.
TEST_F(DataTablesTest, OlderFavoriteViewsAreConvertedOnce) {
  writeFileBytes(folder_.file("tdw.ini"),
                 "[Main]\r\nUserName=me\r\n[FavoriteViews]\r\nNumber=2\r\nName1=Home\r\nXMIN1=-100000\r\n"
                 "YMIN1=6000000\r\nXMAX1=300000\r\nYMAX1=7000000\r\nXMIN2=0\r\nYMIN2=0\r\nXMAX2=1000\r\nYMAX2=1000\r\n");
  int refreshed = 0;
  favoriteViewsRefresh = [&] { ++refreshed; };
  tileMode = true;  // the older edges are metres of the vector chart whatever chart is loaded
  LoadFavoriteViews();
  tileMode = false;
  ASSERT_EQ(favoriteViews.size(), 2u);
  EXPECT_EQ(favoriteViews[0].name, "Home");
  // View 2 has no Name2 key, so it gets the default name "View2".
  EXPECT_EQ(favoriteViews[1].name, "View2");
  // The metres are converted with second argument 1, even though tileMode was set during the load.
  EXPECT_DOUBLE_EQ(favoriteViews[0].LonMin, XToLon(-100000, 1));
  EXPECT_DOUBLE_EQ(favoriteViews[0].LatMax, YToLat(7000000, 1));
  // The centre latitude is the mean of the two edge latitudes, for example of YToLat(6000000, 1)
  // and YToLat(7000000, 1).
  EXPECT_DOUBLE_EQ(favoriteViews[0].CLat, (YToLat(6000000, 1) + YToLat(7000000, 1)) / 2);
  // Converted views get Zoom -1.
  EXPECT_EQ(favoriteViews[0].Zoom, -1);
  EXPECT_EQ(refreshed, 1);
  const QStringList keys = tdwIni().readSection("FavoriteViews");
  // Two views at eight keys each give 16 keys. Number and the older XMIN-style keys are gone, and
  // other sections such as Main are left alone.
  EXPECT_EQ(keys.size(), 16);
  EXPECT_FALSE(keys.contains("Number"));
  EXPECT_FALSE(keys.contains("XMIN1"));
  EXPECT_EQ(tdwIni().readString("Main", "UserName", ""), "me");
  // Nothing is left to convert, so there is no further refresh.
  LoadFavoriteViews();  // now in the current form
  EXPECT_EQ(favoriteViews.size(), 2u);
  EXPECT_EQ(refreshed, 1);
}

TEST_F(DataTablesTest, ReferencePointsKeepTheirPlace) {
  // The seven-decimal inputs come back as 47.098765 and -47.098765 after the first trip through
  // the file, and stay exactly so in later cycles.
  const std::pair<double, double> points[] = {{47.0987654, 12.5}, {-47.0987654, -179.5}, {0.000001, 179.999999}};
  for (const auto& [lat, lon] : points) {
    TREFPOINT r;
    r.name = "P";
    ASSERT_TRUE(r.point.SetLat(lat));
    ASSERT_TRUE(r.point.SetLon(lon));
    refPoints.push_back(r);
  }
  // An empty name must stay empty. Only a name key that is absent from the file gets a default.
  refPoints[1].name = "";
  // Saved on a tile chart, read back on the vector chart and again on a tile chart: same place every time.
  TileZoom = 10;
  tileMode = true;
  const std::pair<double, double> expected[] = {{47.098765, 12.5}, {-47.098765, -179.5}, {0.000001, 179.999999}};
  // Cycle 0 saves in tile mode and loads in vector mode, cycle 1 does the reverse, and cycle 2
  // repeats cycle 0. Each time X and Y must equal the values from LonToX and LatToY with argument
  // 0.
  for (int cycle = 0; cycle < 3; ++cycle) {
    tileMode = cycle % 2 == 0;
    SaveRefPoints();
    tileMode = cycle % 2 == 1;
    LoadRefPoints();
    // Loading a second time still gives three points, so each load replaces the list instead of
    // appending to it.
    LoadRefPoints();  // twice: still one copy of each
    ASSERT_EQ(refPoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(refPoints[i].point.GetLat(), expected[i].first) << cycle << " " << i;
      EXPECT_EQ(refPoints[i].point.GetLon(), expected[i].second) << cycle << " " << i;
      EXPECT_EQ(refPoints[i].point.GetX(), LonToX(expected[i].second, 0));
      EXPECT_EQ(refPoints[i].point.GetY(), LatToY(expected[i].first, 0));
    }
  }
  EXPECT_EQ(refPoints[0].name, "P");
  EXPECT_EQ(refPoints[1].name, "");
  // The file holds Mercator metres.
  EXPECT_EQ(tdwIni().readFloat("ReferencePoints", "X1", 0), LonToX(12.5, 1));

  // A switch of chart kind moves the chart coordinates, not the place.
  tileMode = !tileMode;
  // After tileMode flips, X is still the argument-0 value and the latitude is unchanged.
  UpdateRefPointsForChart();
  EXPECT_EQ(refPoints[0].point.GetX(), LonToX(12.5, 0));
  EXPECT_EQ(refPoints[0].point.GetLat(), 47.098765);

  // Missing names get a default; a shorter list leaves no stale keys.
  tdw::IniFile ini = tdwIni();
  // With Name3 deleted, the third point loads as "Point3".
  ini.deleteKey("ReferencePoints", "Name3");
  LoadRefPoints();
  EXPECT_EQ(refPoints[2].name, "Point3");
  refPoints.resize(1);
  SaveRefPoints();
  // Exactly these four keys remain, in this order. Reference points keep a Number key, and each
  // point stores only a name, X and Y.
  EXPECT_EQ(tdwIni().readSection("ReferencePoints"), (QStringList{"Number", "Name1", "X1", "Y1"}));
}

// Holds 5000 views in the older form, while the IniFile read and write counters check that the
// cost does not grow with the number of keys.
TEST_F(DataTablesTest, LongListsAreReadFromOneParsedCopyAndWrittenOnce) {
  constexpr int kViews = 5000;
  std::string older = "[Main]\r\nUserName=me\r\n[FavoriteViews]\r\nNumber=" + std::to_string(kViews) + "\r\n";
  for (int i = 1; i <= kViews; ++i) {
    const std::string n = std::to_string(i);
    // View i gets YMIN i and YMAX i+1000, so the last view's LatMin must be YToLat(5000, 1).
    older += "Name" + n + "=V" + n + "\r\nXMIN" + n + "=0\r\nYMIN" + n + "=" + std::to_string(i) +
             "\r\nXMAX" + n + "=1000\r\nYMAX" + n + "=" + std::to_string(i + 1000) + "\r\n";
  }
  writeFileBytes(folder_.file("tdw.ini"), older);
  int refreshed = 0;
  favoriteViewsRefresh = [&] { ++refreshed; };
  // fileReads and fileWrites are process-wide counters, so only their differences over each load
  // are compared.
  auto reads = tdw::IniFile::fileReads();
  auto writes = tdw::IniFile::fileWrites();
  LoadFavoriteViews();
  // However long the list: one reading to convert, one to write back, one write.
  EXPECT_LE(tdw::IniFile::fileReads() - reads, 2u);
  EXPECT_EQ(tdw::IniFile::fileWrites() - writes, 1u);
  EXPECT_EQ(refreshed, 1);
  ASSERT_EQ(favoriteViews.size(), static_cast<std::size_t>(kViews));
  EXPECT_EQ(favoriteViews.back().name, "V" + QString::number(kViews));
  EXPECT_DOUBLE_EQ(favoriteViews.back().LatMin, YToLat(kViews, 1));

  reads = tdw::IniFile::fileReads();
  writes = tdw::IniFile::fileWrites();
  LoadFavoriteViews();  // the current form: at most one reading (none of the file just written), no write
  EXPECT_LE(tdw::IniFile::fileReads() - reads, 1u);
  EXPECT_EQ(tdw::IniFile::fileWrites() - writes, 0u);
  EXPECT_EQ(favoriteViews.size(), static_cast<std::size_t>(kViews));
  EXPECT_EQ(tdwIni().readString("Main", "UserName", ""), "me");
}

TEST_F(DataTablesTest, StoredCountsAreTakenOnlyAsFarAsTheFileHoldsEntries) {
  // Counts far beyond the entries (a damaged or hostile file) end at the last stored entry; a gap below it
  // still gives an entry of defaults, as it always did.
  writeFileBytes(folder_.file("tdw.ini"),
                 "[FavoriteViews]\r\nNumber=2000000000\r\nName1=One\r\nXMIN1=0\r\nYMIN1=0\r\nXMAX1=10\r\n"
                 "YMAX1=10\r\nymax3=20\r\nName_7=not of the older form\r\nNameX9=no index\r\n"
                 "[ReferencePoints]\r\nNumber=1000000000\r\nName1=A\r\nX1=0\r\nY1=0\r\ny3=100\r\n");
  // Although Number is two billion, the highest indexed key is ymax3, and key names match without
  // regard to case, so three views result. Name_7 and NameX9 carry no plain index and do not
  // stretch the list. View 2 holds only defaults, and view 3 has LatMax from YToLat(20, 1).
  LoadFavoriteViews();
  ASSERT_EQ(favoriteViews.size(), 3u);
  EXPECT_EQ(favoriteViews[1].name, "View2");
  EXPECT_DOUBLE_EQ(favoriteViews[2].LatMax, YToLat(20, 1));
  // The same limit applies here: y3 makes three points, and points 2 and 3 take default names.
  LoadRefPoints();
  ASSERT_EQ(refPoints.size(), 3u);
  EXPECT_EQ(refPoints[1].name, "Point2");
  EXPECT_EQ(refPoints[2].name, "Point3");

  // A count below the entries still ends the list at the count; a count of none reads none.
  writeFileBytes(folder_.file("tdw.ini"), "[ReferencePoints]\r\nNumber=1\r\nName1=A\r\nName2=B\r\n");
  // Number=1 stops the list at one point even though Name2 exists, and Number=-5 reads no points.
  LoadRefPoints();
  EXPECT_EQ(refPoints.size(), 1u);
  writeFileBytes(folder_.file("tdw.ini"), "[ReferencePoints]\r\nNumber=-5\r\nName1=A\r\n");
  LoadRefPoints();
  EXPECT_TRUE(refPoints.empty());
}

// The expected zoom is log2(height × 360 / span) − 8, plus 0.5 and then truncated toward zero. For
// latitudes 50 to 51 at 600 pixels: 600 × 360 / 1 = 216000, and log2 of that is 17.72. That gives
// 9.72, then 10.22, so zoom 10. For −90 to 90 at 20 pixels it gives −2.68, then −2.18, so −2.
TEST(DataTables, FavoriteViewZoomFollowsTheSpanAndIsGuarded) {
  struct Case {
    double latMin, latMax;
    int height;
    int zoom;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A zero span, NaN, infinity or a non-positive height gives MinTileZoom, and overflow gives
  // MaxTileZoom. A tiny span is not clamped and reaches 40.
  const Case cases[] = {
      {-85, 85, 600, 2},                 // the whole world: log2(1270.6) - 8 = 2.31
      {-85, 85, 300, 1},                 // a tall world view: 1.31, not raised to the widest tile zoom
      {-90, 90, 100, 0},                 // log2(200) - 8 = -0.36: 0.14 truncated
      {-90, 90, 20, -2},                 // -2.68: -2.18 truncated toward zero
      {50, 51, 600, 10},                 // log2(216000) - 8 = 9.72
      {50, 50.5, 600, 11},               // 10.72
      {51, 50, 600, 10},                 // edges the wrong way round span the same band
      {10, 10, 600, MinTileZoom},        // no span
      {10, 10 + 1e-9, 600, 40},          // a tiny span: log2(2.16e14) - 8 = 39.6, deeper than the tiles go
      {0, 5e-324, 600, MaxTileZoom},     // the quotient overflows
      {nan, 10, 600, MinTileZoom},
      {0, inf, 600, MinTileZoom},
      {50, 51, 0, MinTileZoom},
      {50, 51, -600, MinTileZoom},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FavoriteViewZoom(c.latMin, c.latMax, c.height), c.zoom) << c.latMin << " " << c.latMax << " " << c.height;
  }
}

// The result is capped at 299 UTF-16 units. Longer input gives an empty string rather than a cut
// one. An astral character counts as two units, so 297 letters plus one fit and 298 letters plus
// one do not. Any invalid, overlong, cut or surrogate sequence also gives empty.
TEST(DataTables, Utf8ToUnicodeIsStrictAndBounded) {
  const std::string astral = "\xf0\x9f\x9a\xa2";  // two UTF-16 units
  struct Case {
    std::string text;
    int units;  // -1: empty result expected
  };
  const Case cases[] = {
      {std::string(299, 'a'), 299},
      {std::string(300, 'a'), -1},
      {std::string(297, 'a') + astral, 299},
      {std::string(298, 'a') + astral, -1},
      {"caf\xc3\xa9", 4},
      {"bad \xff byte", -1},
      {"overlong \xc0\xaf", -1},
      {"cut \xe2\x82", -1},
      {"surrogate \xed\xa0\x80", -1},
      {"", 0},
  };
  for (const auto& c : cases) {
    const QString s = Utf8ToUnicode(c.text.c_str());
    if (c.units < 0) {
      EXPECT_TRUE(s.isEmpty()) << c.text;
    } else {
      EXPECT_EQ(s.size(), c.units) << c.text;
    }
  }
  // The string_view form stops at an embedded zero, and a null pointer gives an empty string.
  EXPECT_EQ(Utf8ToUnicode(std::string_view("ab\0cd", 5)), "ab");  // a zero ends the text
  EXPECT_TRUE(Utf8ToUnicode(static_cast<const char*>(nullptr)).isEmpty());
}

TEST(DataTables, UnixToDateTimeInUtcAndLocalTime) {
  const char* oldTz = std::getenv("TZ");
  // Copied because the string that getenv returns may be overwritten by the setenv call that
  // follows.
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  struct Case {
    std::int64_t t;
    bool utc;
    const char* text;
  };
  // Times are formatted to seconds, and each conversion must round-trip to the same epoch value
  // with zero milliseconds. A negative time gives a date before 1970.
  const Case cases[] = {
      {0, true, "1970-01-01 00:00:00"},
      {1700000000, true, "2023-11-14 22:13:20"},
      {1700000000, false, "2023-11-14 23:13:20"},  // winter: one hour ahead
      {1690000000, false, "2023-07-22 06:26:40"},  // summer: two hours ahead
      {-86400, true, "1969-12-31 00:00:00"},
  };
  for (const auto& c : cases) {
    const QDateTime dt = UnixToDateTime(c.t, c.utc);
    EXPECT_EQ(dt.toString("yyyy-MM-dd HH:mm:ss").toStdString(), c.text) << c.t << " " << c.utc;
    EXPECT_EQ(dt.time().msec(), 0);
    EXPECT_EQ(dt.toSecsSinceEpoch(), c.t);
  }
  // Restores the caller's TZ, or removes it if it was unset, so later tests see the machine's own
  // zone.
  if (oldTz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// Only the "file" members of the lng array count. A loose lang/langs.json takes precedence over
// the container copy.
TEST_F(DataTablesTest, ListedLanguagesLooseFirstThenContainer) {
  EXPECT_FALSE(IsListedLanguage("en"));  // no list anywhere
  writeJsonDat({{"lang/langs.json", "{\"lng\":[{\"caption\":\"English\",\"flag\":\"gb\",\"file\":\"en\"}]}"}});
  EXPECT_TRUE(IsListedLanguage("en"));
  EXPECT_FALSE(IsListedLanguage("de"));
  // Once the loose file exists, "en" from the container is no longer listed, so the two lists are
  // not merged. Entries such as "../x" and non-string entries are not matched, even when present.
  writeFileBytes(folder_.file("lang/langs.json"),
                 "{\"lng\":[{\"file\":\"de\"},{\"file\":\"../x\"},{\"file\":5}],\"credits\":\"\"}");
  EXPECT_TRUE(IsListedLanguage("de"));
  EXPECT_FALSE(IsListedLanguage("en"));
  EXPECT_FALSE(IsListedLanguage("../x"));
  EXPECT_FALSE(IsListedLanguage(""));
}

// Pictures are looked up under res/ without regard to case, so "icon_anchor" finds
// ICON_ANCHOR.png. An undecodable or missing picture gives a null image.
TEST_F(DataTablesTest, ResourcePicturesByNameWithoutRegardToCase) {
  writeJsonDat({{"res/ICON_ANCHOR.png", png(16, 16, 0xFF0000FF)},
                {"res/ICON_OBJECT_3.png", png(7, 7, 0xFF00FF00)},
                {"res/BROKEN.png", "not a picture"}});
  QImage img;
  LoadGraphicFromResource(img, "icon_anchor");
  EXPECT_EQ(img.size(), QSize(16, 16));
  // img still holds the anchor picture at this point, so a failed load must clear it, not just
  // leave it unchanged.
  LoadGraphicFromResource(img, "BROKEN");
  EXPECT_TRUE(img.isNull());
  LoadGraphicFromResource(img, "NONE");
  EXPECT_TRUE(img.isNull());
  // ICON_OBJECT_3 lands at index 3 of objectIcons, and index 0 has no picture and stays null.
  LoadIcons();
  EXPECT_EQ(anchorIcon.size(), QSize(16, 16));
  EXPECT_EQ(objectIcons[3].size(), QSize(7, 7));
  EXPECT_TRUE(objectIcons[0].isNull());
  // Without the container, the error is swallowed and the image comes back null rather than the
  // call throwing.
  std::filesystem::remove(folder_.file("json.dat"));
  LoadGraphicFromResource(img, "ICON_ANCHOR");  // no container: swallowed
  EXPECT_TRUE(img.isNull());
}
