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
  const QByteArray de = member(c, "flags/FLAG_DE.png");
  ASSERT_TRUE(flag.loadFromData(de, "PNG"));
  EXPECT_EQ(flag.size(), QSize(23, 13));
  EXPECT_TRUE(member(c, "flags/FLAG_de.png").isEmpty()) << "member names are upper case";
}

}  // namespace
