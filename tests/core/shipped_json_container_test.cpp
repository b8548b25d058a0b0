// json.dat as the data build packs it into the program folder: it opens with the build's key and
// holds every table the viewer reads, each parsing to sane content.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cmath>
#include <filesystem>

#include "core/tgzcontainer.h"

namespace {

QByteArray member(TTGZContainer& c, const char* name) {
  auto [buf, size] = c.ReadFileToBuffer(QString::fromLatin1(name));
  if (!buf) return {};
  return QByteArray(reinterpret_cast<const char*>(buf.get()), static_cast<qsizetype>(size));
}

TEST(ShippedJsonContainer, OpensAndServesEveryTable) {
  const std::filesystem::path path = std::filesystem::path(TDW_PROGRAM_DIR) / "json.dat";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  TTGZContainer c(path, true);

  for (const char* name : {"cinfo.json", "ports.json", "types.json", "lang/langs.json", "lang/en.json"}) {
    SCOPED_TRACE(name);
    const QByteArray bytes = member(c, name);
    ASSERT_FALSE(bytes.isEmpty());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
  }

  const QJsonArray countries = QJsonDocument::fromJson(member(c, "cinfo.json")).array();
  bool germany = false;
  for (const QJsonValue& v : countries) {
    const QJsonArray e = v.toArray();
    if (e[0].toInt() == 211) germany = e[1].toString() == QLatin1String("Germany") && e[2].toString() == QLatin1String("DE");
  }
  EXPECT_TRUE(germany) << "MID 211 is Germany";

  bool rotterdam = false;
  for (const QJsonValue& v : QJsonDocument::fromJson(member(c, "ports.json")).array()) {
    const QJsonArray p = v.toArray();
    if (p[0].toString() == QLatin1String("NLRTM"))
      rotterdam = std::abs(p[1].toDouble() - 51.9) < 0.1 && std::abs(p[2].toDouble() - 4.1) < 0.1;
  }
  EXPECT_TRUE(rotterdam) << "NLRTM lies near 51.9 N 4.1 E";

  QImage flag;
  const QByteArray de = member(c, "res/FLAG_DE.png");
  ASSERT_TRUE(flag.loadFromData(de, "PNG"));
  EXPECT_EQ(flag.size(), QSize(23, 13));
  EXPECT_TRUE(member(c, "res/FLAG_de.png").isEmpty()) << "member names are upper case";
}

}  // namespace

#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"

namespace {

// The viewer's own loaders over the built json.dat: countries get their flags, ports load and are
// found by code.
TEST(ShippedJsonContainer, ViewerLoadersReadTheShippedTables) {
  const QString saved = params.exeFolder;
  params.exeFolder = QStringLiteral(TDW_PROGRAM_DIR "/");
  CountryTable.fill(nullptr);
  LoadCountries();
  ASSERT_NE(CountryTable[211], nullptr);
  EXPECT_EQ(CountryTable[211]->name, QStringLiteral("Germany"));
  EXPECT_EQ(CountryTable[211]->flag.size(), QSize(23, 13));
  EXPECT_EQ(CountryTable[218], CountryTable[211]);
  ASSERT_NE(CountryTable[204], nullptr);
  EXPECT_FALSE(CountryTable[204]->flag.isNull()) << "a country without ISO code has its flag by MID";
  EXPECT_EQ(FindCountryByISO(QStringLiteral("nl")), 244);

  tileMode = false;
  const double half = LonToX(180, 1);
  ASSERT_TRUE(LoadPortsInBox(-half, -LatToY(85, 1), half, LatToY(85, 1)));
  EXPECT_GE(portList.size(), 500u);
  const int rtm = FindPortByCode(QStringLiteral("NLRTM"));
  ASSERT_GE(rtm, 0);
  EXPECT_EQ(portList[std::size_t(rtm)].name, QStringLiteral("Rotterdam"));
  EXPECT_EQ(portList[std::size_t(rtm)].mid, 244);
  portList.clear();
  params.exeFolder = saved;
}

}  // namespace
