// The shipped tables as the data build lays them out for json.dat: countries with their flags,
// seaports and the vessel-type tree.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cmath>
#include <map>

namespace {

const QString kStage = QStringLiteral(TDW_BINARY_DIR "/data/json");

QJsonArray loadArray(const QString& name) {
  QFile f(kStage + QLatin1Char('/') + name);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot open " << f.fileName().toStdString();
    return {};
  }
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  EXPECT_TRUE(doc.isArray()) << name.toStdString() << ": " << err.errorString().toStdString();
  return doc.array();
}

struct Country {
  QString name;
  QString iso;
  int alias;
};

std::map<int, Country> loadCountries() {
  std::map<int, Country> out;
  for (const QJsonValue& v : loadArray(QStringLiteral("cinfo.json"))) {
    const QJsonArray e = v.toArray();
    out[e[0].toInt()] = {e[1].toString(), e[2].toString(), e[3].toInt()};
  }
  return out;
}

TEST(ShippedCountries, EntriesFollowTheTableRules) {
  const QJsonArray entries = loadArray(QStringLiteral("cinfo.json"));
  ASSERT_GT(entries.size(), 250);
  std::map<int, QString> isoOfMid;
  int previous = -1;
  for (const QJsonValue& v : entries) {
    ASSERT_TRUE(v.isArray());
    const QJsonArray e = v.toArray();
    ASSERT_EQ(e.size(), 4);
    ASSERT_TRUE(e[0].isDouble() && e[1].isString() && e[2].isString() && e[3].isDouble());
    const int mid = e[0].toInt();
    const int alias = e[3].toInt();
    const QString iso = e[2].toString();
    EXPECT_GT(mid, previous) << "MIDs ascend without repeats";
    previous = mid;
    EXPECT_TRUE((mid >= 200 && mid <= 799) || mid == 1098 || mid == 1099) << mid;
    EXPECT_FALSE(e[1].toString().isEmpty()) << mid;
    EXPECT_TRUE(iso.isEmpty() || (iso.size() == 2 && iso == iso.toUpper())) << mid;
    if (alias != mid) {
      // An alias shares the record of an earlier entry with the same ISO code.
      ASSERT_FALSE(iso.isEmpty()) << mid;
      ASSERT_TRUE(isoOfMid.count(alias)) << mid << " aliases " << alias;
      EXPECT_EQ(isoOfMid[alias], iso) << mid;
    }
    isoOfMid[mid] = iso;
  }
}

TEST(ShippedCountries, KnownIdentificationDigits) {
  const auto countries = loadCountries();
  struct Case {
    int mid;
    const char* name;
    const char* iso;
    int alias;
  };
  const Case cases[] = {
      {211, "Germany", "DE", 211},        {218, "Germany", "DE", 211},
      {232, "United Kingdom", "GB", 232}, {235, "United Kingdom", "GB", 232},
      {244, "Netherlands", "NL", 244},    {257, "Norway", "NO", 257},
      {273, "Russia", "RU", 273},         {338, "United States", "US", 338},
      {367, "United States", "US", 338},  {351, "Panama", "PA", 351},
      {373, "Panama", "PA", 351},         {412, "China", "CN", 412},
      {477, "Hong Kong", "HK", 477},      {538, "Marshall Islands", "MH", 538},
      {563, "Singapore", "SG", 563},      {636, "Liberia", "LR", 636},
      {204, "Azores", "", 204},           {303, "Alaska", "", 303},
      {775, "Venezuela", "VE", 775},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mid);
    const auto it = countries.find(c.mid);
    ASSERT_NE(it, countries.end());
    EXPECT_EQ(it->second.name, QString::fromUtf8(c.name));
    EXPECT_EQ(it->second.iso, QString::fromUtf8(c.iso));
    EXPECT_EQ(it->second.alias, c.alias);
  }
  EXPECT_EQ(countries.count(217), 0u) << "217 is not allocated";
}

TEST(ShippedCountries, EveryRecordHasItsFlagPicture) {
  // Two countries have no picture in the flag collection; the viewer shows no flag for them.
  const QSet<QString> withoutPicture = {QStringLiteral("CW"), QStringLiteral("SS"),
                                        QStringLiteral("608"), QStringLiteral("1098"),
                                        QStringLiteral("1099")};
  int flags = 0;
  for (const auto& [mid, c] : loadCountries()) {
    if (c.alias != mid) continue;
    const QString name = c.iso.isEmpty() ? QString::number(mid) : c.iso;
    const QString path = kStage + QStringLiteral("/res/FLAG_") + name + QStringLiteral(".png");
    QImage img;
    if (withoutPicture.contains(name)) {
      EXPECT_FALSE(QFile::exists(path)) << name.toStdString();
      continue;
    }
    ASSERT_TRUE(img.load(path)) << path.toStdString();
    EXPECT_EQ(img.size(), QSize(23, 13)) << name.toStdString();
    EXPECT_TRUE(img.hasAlphaChannel()) << name.toStdString();
    EXPECT_GT(qAlpha(img.pixel(11, 6)), 200) << "the middle is opaque: " << name.toStdString();
    ++flags;
  }
  EXPECT_GT(flags, 225);
}

TEST(ShippedPorts, EntriesHaveTheThirteenItemsInCodeOrder) {
  const auto countries = loadCountries();
  std::map<QString, int> midOfIso;
  for (const auto& [mid, c] : countries)
    if (!c.iso.isEmpty() && !midOfIso.count(c.iso)) midOfIso[c.iso] = mid;

  const QJsonArray ports = loadArray(QStringLiteral("ports.json"));
  ASSERT_GE(ports.size(), 500);
  QString previous;
  for (const QJsonValue& v : ports) {
    const QJsonArray p = v.toArray();
    ASSERT_EQ(p.size(), 13);
    const QString code = p[0].toString();
    SCOPED_TRACE(code.toStdString());
    ASSERT_EQ(code.size(), 5);
    EXPECT_LT(previous, code) << "ordinal order, no repeats";
    previous = code;
    ASSERT_TRUE(p[1].isDouble() && p[2].isDouble());
    EXPECT_LT(std::fabs(p[1].toDouble()), 85.0);
    EXPECT_LE(std::fabs(p[2].toDouble()), 180.0);
    for (int i : {3, 4, 5, 11}) EXPECT_TRUE(p[i].isString()) << i;
    for (int i = 6; i <= 10; ++i) EXPECT_TRUE(p[i].isDouble()) << i;
    EXPECT_FALSE(p[11].toString().isEmpty());
    const int mid = p[12].toInt();
    ASSERT_TRUE(countries.count(mid)) << mid;
    EXPECT_EQ(p[3].toString(), countries.at(mid).name);
    const auto own = midOfIso.find(code.left(2));
    if (own != midOfIso.end()) {
      EXPECT_EQ(mid, own->second);
    }
  }
}

TEST(ShippedPorts, KnownPortsAreWhereTheyBelong) {
  std::map<QString, QJsonArray> byCode;
  for (const QJsonValue& v : loadArray(QStringLiteral("ports.json")))
    byCode[v.toArray()[0].toString()] = v.toArray();
  struct Case {
    const char* code;
    const char* name;
    double lat, lon;
    int mid;
  };
  const Case cases[] = {
      {"NLRTM", "Rotterdam", 51.95, 4.10, 244}, {"CNSHA", "Shanghai", 31.35, 121.60, 412},
      {"SGSIN", "Singapore", 1.26, 103.82, 563}, {"DEHAM", "Hamburg", 53.54, 9.95, 211},
      {"USLAX", "Los Angeles", 33.73, -118.26, 338}, {"BEANR", "Antwerp", 51.27, 4.33, 205},
      {"AUSYD", "Sydney", -33.86, 151.20, 503}, {"BRSSZ", "Santos", -23.98, -46.30, 710},
      {"ZACPT", "Cape Town", -33.91, 18.44, 601}, {"GBDVR", "Dover", 51.12, 1.33, 232},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto it = byCode.find(QString::fromLatin1(c.code));
    ASSERT_NE(it, byCode.end());
    const QJsonArray& p = it->second;
    EXPECT_EQ(p[11].toString(), QString::fromUtf8(c.name));
    EXPECT_NEAR(p[1].toDouble(), c.lat, 0.05);
    EXPECT_NEAR(p[2].toDouble(), c.lon, 0.05);
    EXPECT_EQ(p[12].toInt(), c.mid);
  }
}

TEST(ShippedVesselTypes, TreeHasTheThreeLevelsTheSelectionReads) {
  const QJsonArray tree = loadArray(QStringLiteral("types.json"));
  ASSERT_GE(tree.size(), 6);
  QSet<QString> codes;
  QSet<QString> inland;
  for (const QJsonValue& first : tree) {
    const QJsonArray l2 = first.toArray();
    ASSERT_EQ(l2.size(), 3);
    ASSERT_TRUE(l2[0].isString() && l2[1].isString() && l2[2].isArray());
    EXPECT_FALSE(codes.contains(l2[1].toString()));
    codes.insert(l2[1].toString());
    for (const QJsonValue& second : l2[2].toArray()) {
      const QJsonArray l3 = second.toArray();
      ASSERT_GE(l3.size(), 3) << "a group holds its types inline from element 2";
      EXPECT_TRUE(l3[1].toString().startsWith(l2[1].toString()));
      EXPECT_FALSE(codes.contains(l3[1].toString()));
      codes.insert(l3[1].toString());
      for (int i = 2; i < l3.size(); ++i) {
        const QJsonArray l4 = l3[i].toArray();
        ASSERT_EQ(l4.size(), 2);
        ASSERT_TRUE(l4[0].isString() && l4[1].isString());
        EXPECT_FALSE(codes.contains(l4[1].toString())) << l4[1].toString().toStdString();
        codes.insert(l4[1].toString());
        if (l2[1].toString() == QLatin1String("8")) inland.insert(l4[1].toString());
      }
    }
  }
  // The inland branch lists every ERI ship type by its code.
  EXPECT_EQ(inland.size(), 67);
  for (const char* code : {"8000", "8280", "8444", "8510", "1500", "1910"})
    EXPECT_TRUE(inland.contains(QLatin1String(code))) << code;
}

}  // namespace
