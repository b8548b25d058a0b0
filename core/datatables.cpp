#include "core/datatables.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <deque>
#include <limits>

#include <QStringDecoder>
#include <QSysInfo>

#include "core/globals.h"
#include "core/tilecoords.h"
#include "core/tgzcontainer.h"
#include "platform/atomicfile.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/inifile.h"
#include "platform/json.h"
#include "platform/programfolder.h"
#include "platform/safepath.h"
#include "platform/textformat.h"

std::vector<TPortInfo> portList;
std::uint32_t portListGeneration = 0;
std::map<std::uint32_t, QString> ShipTypeNames;
std::map<std::uint32_t, QString> vesselNotes;
std::vector<TFAVORITES> favoriteViews;
std::vector<TREFPOINT> refPoints;
QImage anchorIcon;
std::array<QImage, 6> objectIcons;
QString memTotalText;
QString memAvailText;
QString screenText;
std::function<void()> favoriteViewsRefresh;

namespace {

// Country records live until the process ends; the table and its aliases point into this store.
std::deque<TCountryInfo>& countryRecords() {
  static std::deque<TCountryInfo> records;
  return records;
}

const QString kFavorites = QStringLiteral("FavoriteViews");
const QString kRefPoints = QStringLiteral("ReferencePoints");
constexpr int kMaxNoteUnits = 2047;

QString utf8(const cJSON* item) { return QString::fromUtf8(item->valuestring); }

bool isInt(const cJSON* item, double lo, double hi) {
  return cJSON_IsNumber(item) && std::isfinite(item->valuedouble) && item->valuedouble >= lo &&
         item->valuedouble <= hi && std::floor(item->valuedouble) == item->valuedouble;
}

JsonPtr parse(const char* data, std::size_t size) { return JsonPtr(cJSON_ParseWithLength(data, size)); }

double roundTo6(double v) { return std::round(v * 1000000.0) / 1000000.0; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

JsonPtr LoadJsonFile(const QString& name, bool fromContainer) {
  if (!tdw::isSafeRelativePath(name)) return nullptr;
  if (fromContainer) {
    TTGZContainer container(ProgramFilePath("json.dat"), true);
    auto stream = container.ReadFileToStream(name);
    if (!stream) return nullptr;
    return parse(reinterpret_cast<const char*>(stream->data()), static_cast<std::size_t>(stream->size()));
  }
  const auto bytes = tdw::readFileBytes(ProgramFilePath(name));
  if (!bytes) return nullptr;
  return parse(bytes->data(), bytes->size());
}

// ---------------------------------------------------------------------------------------------------------------

void LoadGraphicFromResource(QImage& image, const QString& name, TTGZContainer* container) {
  image = QImage();
  const bool read = tdw::swallowed("a picture of json.dat", [&] {
    std::unique_ptr<TTGZContainer> own;
    if (!container) {
      own = std::make_unique<TTGZContainer>(ProgramFilePath("json.dat"), true);
      container = own.get();
    }
    auto stream = container->ReadFileToStream("res/" + name.toUpper() + ".png");
    if (!stream) return;
    QImage loaded;
    if (loaded.loadFromData(stream->data(), static_cast<int>(stream->size()))) image = loaded;
  });
  if (!read) image = QImage();
}

void LoadIcons() {
  LoadGraphicFromResource(anchorIcon, "ICON_ANCHOR");
  for (std::size_t i = 0; i < objectIcons.size(); ++i) {
    LoadGraphicFromResource(objectIcons[i], QStringLiteral("ICON_OBJECT_%1").arg(i));
  }
}

void LoadCountries() {
  const JsonPtr root = LoadJsonFile("cinfo.json", true);
  if (!root || !cJSON_IsArray(root.get())) return;
  std::unique_ptr<TTGZContainer> pictures;  // one opening for all flags
  if (!tdw::swallowed("the flags of json.dat",
                      [&] { pictures = std::make_unique<TTGZContainer>(ProgramFilePath("json.dat"), true); }))
    pictures.reset();
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, root.get()) {
    if (!cJSON_IsArray(entry) || cJSON_GetArraySize(entry) < 4) continue;
    const cJSON* midItem = cJSON_GetArrayItem(entry, 0);
    const cJSON* nameItem = cJSON_GetArrayItem(entry, 1);
    const cJSON* isoItem = cJSON_GetArrayItem(entry, 2);
    const cJSON* aliasItem = cJSON_GetArrayItem(entry, 3);
    // Indexes outside the table are skipped, aliases included.
    if (!isInt(midItem, 0, kCountryCount - 1) || !isInt(aliasItem, 0, kCountryCount - 1)) continue;
    if (!cJSON_IsString(nameItem) || !cJSON_IsString(isoItem)) continue;
    const int mid = static_cast<int>(midItem->valuedouble);
    const int alias = static_cast<int>(aliasItem->valuedouble);
    const QString iso = utf8(isoItem);
    CountryTable[static_cast<std::size_t>(mid)] = nullptr;
    if (alias != mid && !iso.isEmpty()) {
      CountryTable[static_cast<std::size_t>(mid)] = CountryTable[static_cast<std::size_t>(alias)];
      continue;
    }
    TCountryInfo& record = countryRecords().emplace_back();
    record.name = utf8(nameItem);
    record.iso = iso.toUpper();
    const QString resource = "FLAG_" + (iso.isEmpty() ? QString::number(mid) : iso.toLower());
    if (pictures) {
      LoadGraphicFromResource(record.flag, resource, pictures.get());
      if (!record.flag.isNull() && record.flag.size() != QSize(23, 13)) {
        record.flag = record.flag.scaled(23, 13, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
    }
    CountryTable[static_cast<std::size_t>(mid)] = &record;
  }
}

// ---------------------------------------------------------------------------------------------------------------

bool LoadPortsInBox(double xmin, double ymin, double xmax, double ymax) {
  portList.clear();
  ++portListGeneration;
  JsonPtr root;
  // No "json.dat": no ports. A damaged one is a failure let go.
  std::error_code ec;
  if (!std::filesystem::exists(ProgramFilePath("json.dat"), ec)) return false;
  if (!tdw::swallowed("the ports of json.dat", [&] { root = LoadJsonFile("ports.json", true); })) return false;
  if (!root || !cJSON_IsArray(root.get())) return false;
  constexpr double i32min = std::numeric_limits<std::int32_t>::min();
  constexpr double i32max = std::numeric_limits<std::int32_t>::max();
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) < 13) continue;
    const auto item = [e](int i) { return cJSON_GetArrayItem(e, i); };
    if (!cJSON_IsString(item(0)) || !cJSON_IsNumber(item(1)) || !cJSON_IsNumber(item(2)) ||
        !cJSON_IsString(item(3)) || !cJSON_IsString(item(4)) || !cJSON_IsString(item(5)) ||
        !cJSON_IsString(item(11)) || !isInt(item(12), 0, 65535)) {
      continue;
    }
    bool integers = true;
    for (int i = 6; i <= 10; ++i) integers = integers && isInt(item(i), i32min, i32max);
    if (!integers) continue;
    TPortInfo p;
    p.name = utf8(item(11));
    if (p.name.isEmpty()) continue;
    p.code = utf8(item(0));
    p.lat = item(1)->valuedouble;
    p.lon = item(2)->valuedouble;
    p.x = LonToX(p.lon, 0);
    p.y = LatToY(p.lat, 0);
    if (!(p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax)) continue;
    p.item3 = utf8(item(3));
    p.item4 = utf8(item(4));
    p.item5 = utf8(item(5));
    p.item6 = static_cast<std::int32_t>(item(6)->valuedouble);
    p.item7 = static_cast<std::int32_t>(item(7)->valuedouble);
    p.item8 = static_cast<std::int32_t>(item(8)->valuedouble);
    p.item9 = static_cast<std::int32_t>(item(9)->valuedouble);
    p.item10 = static_cast<std::int32_t>(item(10)->valuedouble);
    p.mid = static_cast<std::uint16_t>(item(12)->valuedouble);
    portList.push_back(std::move(p));
  }
  return true;
}

int FindPortByCode(const QString& code) {
  int low = 0;
  int high = static_cast<int>(portList.size()) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = QString::compare(code, portList[static_cast<std::size_t>(mid)].code, Qt::CaseSensitive);
    if (c == 0) return mid;
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

int FindPortNear(double x, double y, double tolerance) {
  for (std::size_t i = 0; i < portList.size(); ++i) {
    if (std::fabs(portList[i].x - x) <= tolerance && std::fabs(portList[i].y - y) <= tolerance) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------------------------

void LoadEriShipTypes() {
  static const std::pair<std::uint32_t, const char*> names[] = {
      {8000, "Vessel, type unknown"},
      {8010, "Motor freighter"},
      {8020, "Motor tanker"},
      {8021, "Motor tanker, liquid cargo, type N"},
      {8022, "Motor tanker, liquid cargo, type C"},
      {8023, "Motor tanker, dry cargo as if liquid (e.g. cement)"},
      {8030, "Container vessel"},
      {8040, "Gas tanker"},
      {8050, "Motor freighter, tug"},
      {8060, "Motor tanker, tug"},
      {8070, "Motor freighter with one or more ships alongside"},
      {8080, "Motor freighter with tanker"},
      {8090, "Motor freighter pushing one or more freighters"},
      {8100, "Motor freighter pushing at least one tank-ship"},
      {8110, "Tug, freighter"},
      {8120, "Tug, tanker"},
      {8130, "Tug freighter, coupled"},
      {8140, "Tug, freighter/tanker, coupled"},
      {8150, "Freightbarge"},
      {8160, "Tankbarge"},
      {8161, "Tankbarge, liquid cargo, type N"},
      {8162, "Tankbarge, liquid cargo, type C"},
      {8163, "Tankbarge, dry cargo as if liquid (e.g. cement)"},
      {8170, "Freightbarge with containers"},
      {8180, "Tankbarge, gas"},
      {8210, "Pushtow, one cargo barge"},
      {8220, "Pushtow, two cargo barges"},
      {8230, "Pushtow, three cargo barges"},
      {8240, "Pushtow, four cargo barges"},
      {8250, "Pushtow, five cargo barges"},
      {8260, "Pushtow, six cargo barges"},
      {8270, "Pushtow, seven cargo barges"},
      {8280, "Pushtow, eigth cargo barges"},
      {8290, "Pushtow, nine or more barges"},
      {8310, "Pushtow, one tank/gas barge"},
      {8320, "Pushtow, two barges at least one tanker or gas barge"},
      {8330, "Pushtow, three barges at least one tanker or gas barge"},
      {8340, "Pushtow, four barges at least one tanker or gas barge"},
      {8350, "Pushtow, five barges at least one tanker or gas barge"},
      {8360, "Pushtow, six barges at least one tanker or gas barge"},
      {8370, "Pushtow, seven barges at least one tanker or gas barge"},
      {8380, "Pushtow, eight barges at least one tanker or gas barge"},
      {8390, "Pushtow, nine or more barges at least one tanker or gas barge"},
      {8400, "Tug, single"},
      {8410, "Tug, one or more tows"},
      {8420, "Tug, assisting a vessel or linked combination"},
      {8430, "Pushboat, single"},
      {8440, "Passenger ship, ferry, cruise ship, red cross ship"},
      {8441, "Ferry"},
      {8442, "Red cross ship"},
      {8443, "Cruise ship"},
      {8444, "Passenger ship without accomodation"},
      {8450, "Service vessel, police patrol, port service"},
      {8460, "Vessel, work maintenance craft, floating derrick, cable-ship, buoy-ship, dredge"},
      {8470, "Object, towed, not otherwise specified"},
      {8480, "Fishing boat"},
      {8490, "Bunkership"},
      {8500, "Barge, tanker, chemical"},
      {8510, "Object, not otherwise specified"},
      {1500, "General cargo Vessel maritime"},
      {1510, "Unit carrier maritime"},
      {1520, "Bulk carrier maritime"},
      {1530, "Tanker"},
      {1540, "Liquified gas tanker"},
      {1850, "Pleasure craft, longer than 20 metres"},
      {1900, "Fast ship"},
      {1910, "Hydrofoil"},
  };
  ShipTypeNames.clear();
  for (const auto& [code, name] : names) ShipTypeNames[code] = QString::fromLatin1(name);
}

// ---------------------------------------------------------------------------------------------------------------

void LoadNotes() {
  auto bytes = tdw::readFileBytes(ProgramFilePath("notes"));
  if (!bytes) bytes = tdw::readFileBytes(ProgramFilePath("Notes"));
  if (!bytes) return;
  const JsonPtr root = parse(bytes->data(), bytes->size());
  if (!root || !cJSON_IsArray(root.get())) return;
  vesselNotes.clear();
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, root.get()) {
    if (!cJSON_IsObject(e)) continue;
    const cJSON* mmsi = cJSON_GetObjectItemCaseSensitive(e, "MMSI");
    const cJSON* note = cJSON_GetObjectItemCaseSensitive(e, "Note");
    if (!isInt(mmsi, 0, std::numeric_limits<std::uint32_t>::max()) || !cJSON_IsString(note)) continue;
    QString text = utf8(note);
    // Longer notes than the reader takes are cut, never split inside a surrogate pair.
    if (text.size() > kMaxNoteUnits) text.truncate(text[kMaxNoteUnits].isLowSurrogate() ? kMaxNoteUnits - 1 : kMaxNoteUnits);
    vesselNotes[static_cast<std::uint32_t>(mmsi->valuedouble)] = text;
  }
}

void SaveNotes() {
  std::string out = "[";
  bool first = true;
  for (const auto& [mmsi, note] : vesselNotes) {
    if (!first) out += ',';
    first = false;
    out += "{\"MMSI\":" + std::to_string(mmsi) + ",\"Note\":" + JsonQuoteWide(note) + "}";
  }
  out += "]";
  tdw::writeFileAtomic(ProgramFilePath("notes"), out);  // when it cannot be written nothing is
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The highest i for which the section holds a key of one of the prefixes followed by i in decimal. A stored count
// is taken only that far: entries past it would be made of defaults alone, and a count of billions in a damaged
// file must not keep the start-up busy for hours.
int highestStoredIndex(const QStringList& keys, std::initializer_list<QLatin1String> prefixes) {
  int highest = 0;
  for (const QString& key : keys) {
    for (const QLatin1String prefix : prefixes) {
      if (!key.startsWith(prefix, Qt::CaseInsensitive)) continue;
      const QStringView digits = QStringView(key).mid(prefix.size());
      if (digits.isEmpty() || digits.size() > 9) continue;
      if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) continue;
      highest = std::max(highest, digits.toInt());
    }
  }
  return highest;
}

// The older form keeps the edges in metres of the vector world chart.
void readOlderFavoriteViews(const tdw::IniSnapshot& ini, int number) {
  const int count = std::min(number, highestStoredIndex(ini.readSection(kFavorites),
                                                        {QLatin1String("Name"), QLatin1String("XMIN"),
                                                         QLatin1String("YMIN"), QLatin1String("XMAX"),
                                                         QLatin1String("YMAX")}));
  favoriteViews.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    TFAVORITES v;
    v.name = ini.readString(kFavorites, QStringLiteral("Name") + n, QStringLiteral("View") + n);
    v.LatMin = YToLat(ini.readInteger(kFavorites, QStringLiteral("YMIN") + n, 0), 1);
    v.LatMax = YToLat(ini.readInteger(kFavorites, QStringLiteral("YMAX") + n, 0), 1);
    v.LonMin = XToLon(ini.readInteger(kFavorites, QStringLiteral("XMIN") + n, 0), 1);
    v.LonMax = XToLon(ini.readInteger(kFavorites, QStringLiteral("XMAX") + n, 0), 1);
    v.CLat = (v.LatMin + v.LatMax) / 2;
    v.CLon = (v.LonMin + v.LonMax) / 2;
    v.Zoom = -1;
    favoriteViews.push_back(v);
  }
}

}  // namespace

void LoadFavoriteViews() { LoadFavoriteViews(tdw::IniSnapshot(tdw::IniFile(ProgramFilePath("tdw.ini")))); }

void LoadFavoriteViews(const tdw::IniSnapshot& ini) {
  favoriteViews.clear();
  const int number = ini.readInteger(kFavorites, "Number", 0);
  if (number > 0) {
    readOlderFavoriteViews(ini, number);
    // A folder that cannot be written keeps the older form; it is converted again at the next start.
    tdw::swallowed("favourite views: converting the older form", [] { SaveFavoriteViews(true); });
    return;
  }
  // The list ends where a name key is missing; any stored name, "0" included, is a view.
  for (int n = 0;; ++n) {
    const QString s = QString::number(n);
    if (!ini.valueExists(kFavorites, QStringLiteral("Name_") + s)) break;
    TFAVORITES v;
    v.name = ini.readString(kFavorites, QStringLiteral("Name_") + s, "0");
    v.LatMin = ini.readFloat(kFavorites, QStringLiteral("LatMin_") + s, 0);
    v.LatMax = ini.readFloat(kFavorites, QStringLiteral("LatMax_") + s, 0);
    v.LonMin = ini.readFloat(kFavorites, QStringLiteral("LonMin_") + s, 0);
    v.LonMax = ini.readFloat(kFavorites, QStringLiteral("LonMax_") + s, 0);
    v.CLat = ini.readFloat(kFavorites, QStringLiteral("CLat_") + s, 0);
    v.CLon = ini.readFloat(kFavorites, QStringLiteral("CLon_") + s, 0);
    v.Zoom = ini.readInteger(kFavorites, QStringLiteral("Zoom_") + s, 0);
    favoriteViews.push_back(v);
  }
}

void SaveFavoriteViews(bool refresh) {
  // Eight keys a view, made as they are written.
  constexpr std::size_t kKeys = 8;
  static const QString names[kKeys] = {QStringLiteral("Name_"),   QStringLiteral("LatMin_"), QStringLiteral("LatMax_"),
                                       QStringLiteral("LonMin_"), QStringLiteral("LonMax_"), QStringLiteral("CLat_"),
                                       QStringLiteral("CLon_"),   QStringLiteral("Zoom_")};
  const auto number = [](double v) { return QString::fromStdString(tdw::machineNumber(v)); };
  tdw::IniFile(ProgramFilePath("tdw.ini"))
      .writeSection(kFavorites, favoriteViews.size() * kKeys, [&](std::size_t i) -> std::pair<QString, QString> {
        const TFAVORITES& v = favoriteViews[i / kKeys];
        const QString key = names[i % kKeys] + QString::number(i / kKeys);
        switch (i % kKeys) {
          case 0: return {key, v.name};
          case 1: return {key, number(v.LatMin)};
          case 2: return {key, number(v.LatMax)};
          case 3: return {key, number(v.LonMin)};
          case 4: return {key, number(v.LonMax)};
          case 5: return {key, number(v.CLat)};
          case 6: return {key, number(v.CLon)};
          default: return {key, QString::number(v.Zoom)};
        }
      });
  if (refresh && favoriteViewsRefresh) favoriteViewsRefresh();
}

int FavoriteViewZoom(double latMin, double latMax, int windowHeight) {
  const double span = std::fabs(latMax - latMin);  // edges stored the wrong way round still span the same band
  if (!(span > 0) || !std::isfinite(span) || windowHeight <= 0) return MinTileZoom;
  // Not kept within the tile zooms: the entry records the view as it was, and the tile chart keeps the
  // zoom within its own range when it shows the view. Only a span so small that the quotient overflows
  // (infinity, which no integer holds) is taken as the deepest tile zoom.
  const double zoom = std::log2(windowHeight * 360.0 / span) - 8;
  if (!std::isfinite(zoom)) return MaxTileZoom;
  return static_cast<int>(std::trunc(zoom + 0.5));
}

// ---------------------------------------------------------------------------------------------------------------

void LoadRefPoints() {
  // A file that cannot be read holds no points.
  if (!tdw::swallowed("reference points: reading tdw.ini",
                      [] { LoadRefPoints(tdw::IniSnapshot(tdw::IniFile(ProgramFilePath("tdw.ini")))); }))
    refPoints.clear();
}

void LoadRefPoints(const tdw::IniSnapshot& ini) {
  refPoints.clear();
  // What was read until a failure stays.
  tdw::swallowed("reference points: reading", [&] {
    const int number = std::min(
        ini.readInteger(kRefPoints, "Number", 0),
        highestStoredIndex(ini.readSection(kRefPoints), {QLatin1String("Name"), QLatin1String("X"), QLatin1String("Y")}));
    for (int i = 1; i <= number; ++i) {
      const QString n = QString::number(i);
      TREFPOINT r;
      r.name = ini.readString(kRefPoints, "Name" + n, "Point" + n);
      const double lon = roundTo6(XToLon(ini.readFloat(kRefPoints, "X" + n, 0), 1));
      const double lat = roundTo6(YToLat(ini.readFloat(kRefPoints, "Y" + n, 0), 1));
      r.point.SetLon(lon);
      r.point.SetLat(lat);
      refPoints.push_back(r);
    }
  });
}

void SaveRefPoints() {
  std::vector<std::pair<QString, QString>> keys;
  keys.reserve(refPoints.size() * 3 + 1);
  keys.emplace_back("Number", QString::number(refPoints.size()));
  for (std::size_t k = 0; k < refPoints.size(); ++k) {
    const QString n = QString::number(k + 1);
    const TREFPOINT& r = refPoints[k];
    keys.emplace_back("Name" + n, r.name);
    keys.emplace_back("X" + n, QString::fromStdString(tdw::machineNumber(LonToX(r.point.GetLon(), 1))));
    keys.emplace_back("Y" + n, QString::fromStdString(tdw::machineNumber(LatToY(r.point.GetLat(), 1))));
  }
  // No keys of a longer list stay; a failed save leaves the file as it was.
  tdw::swallowed("reference points: saving tdw.ini",
                 [&] { tdw::IniFile(ProgramFilePath("tdw.ini")).writeSection(kRefPoints, keys); });
}

void UpdateRefPointsForChart() {
  for (TREFPOINT& r : refPoints) {
    const double lat = r.point.GetLat();
    const double lon = r.point.GetLon();
    r.point.SetLon(lon);
    r.point.SetLat(lat);
  }
}

// ---------------------------------------------------------------------------------------------------------------

QDateTime UnixToDateTime(std::int64_t unixSeconds, bool utc) {
  const std::tm tm = utc ? tdw::gcc_gmtime(unixSeconds) : tdw::gcc_localtime(unixSeconds);
  const QDate date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const QTime time(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), 0);
  return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime);
}

QString Utf8ToUnicode(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (decoder.hasError() || out.size() > 299) return {};
  return out;
}

QString Utf8ToUnicode(const char* text) { return text ? Utf8ToUnicode(std::string_view(text)) : QString(); }

QString GetOSVersionText() {
  // There is no Windows version here; the server receives the kernel's name and release instead.
  QString text = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
  return text.trimmed().isEmpty() ? QStringLiteral("?") : text.trimmed();
}

bool IsListedLanguage(const QString& code) {
  if (!tdw::isPlainFileName(code)) return false;
  JsonPtr list = LoadJsonFile("lang/langs.json", false);
  if (!list) {
    if (!tdw::swallowed("the language list of json.dat", [&] { list = LoadJsonFile("lang/langs.json", true); }))
      return false;
  }
  const cJSON* lng = list ? cJSON_GetObjectItemCaseSensitive(list.get(), "lng") : nullptr;
  if (!cJSON_IsArray(lng)) return false;
  const cJSON* e = nullptr;
  cJSON_ArrayForEach(e, lng) {
    const cJSON* file = cJSON_GetObjectItemCaseSensitive(e, "file");
    if (cJSON_IsString(file) && QString::fromLatin1(file->valuestring) == code) return true;
  }
  return false;
}
