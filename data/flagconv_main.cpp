// tdw-flagconv: makes the 23 x 13 flag pictures of the country table from a folder of flag PNGs
// named by lower-case ISO code (Debian's famfamfam-flag-png: 16 x 11).
//   tdw-flagconv CINFO.json FLAG_DIR BY_MID.txt OUTPUT_DIR
// Every country record of CINFO.json (an entry that is not an alias of an earlier one) gets
// OUTPUT_DIR/FLAG_<ISO>.png, or FLAG_<MID>.png when it has no ISO code, names in upper case.
// Records without an ISO code take their picture from BY_MID.txt ("MID iso" lines). A country
// without a picture gets no file. The picture is scaled to the height of 13 pixels, keeping its
// shape, and centred on a transparent 23 x 13 ARGB image.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

constexpr int kWidth = 23;
constexpr int kHeight = 13;

bool readFile(const QString& path, QByteArray& out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  out = f.readAll();
  return true;
}

QImage makeFlag(const QImage& source) {
  QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = qMin(kWidth, qRound(double(src.width()) * kHeight / src.height()));
  const QImage scaled = src.scaled(w, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage out(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage((kWidth - w) / 2, 0, scaled);
  p.end();
  return out.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tdw-flagconv CINFO.json FLAG_DIR BY_MID.txt OUTPUT_DIR\n");
    return 2;
  }
  const QString cinfoPath = QString::fromLocal8Bit(argv[1]);
  const QString flagDir = QString::fromLocal8Bit(argv[2]);
  const QString byMidPath = QString::fromLocal8Bit(argv[3]);
  const QString outDir = QString::fromLocal8Bit(argv[4]);

  QByteArray bytes;
  if (!readFile(cinfoPath, bytes)) {
    std::fprintf(stderr, "tdw-flagconv: cannot read %s\n", argv[1]);
    return 1;
  }
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (!doc.isArray()) {
    std::fprintf(stderr, "tdw-flagconv: %s: %s\n", argv[1], qPrintable(err.errorString()));
    return 1;
  }

  std::map<int, QString> pictureOfMid;
  QByteArray byMid;
  if (!readFile(byMidPath, byMid)) {
    std::fprintf(stderr, "tdw-flagconv: cannot read %s\n", argv[3]);
    return 1;
  }
  QTextStream lines(byMid);
  while (!lines.atEnd()) {
    const QString line = lines.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2) pictureOfMid[parts[0].toInt()] = parts[1].toLower();
  }

  int written = 0;
  for (const QJsonValue& v : doc.array()) {
    const QJsonArray e = v.toArray();
    if (e.size() < 4) continue;
    const int mid = e[0].toInt();
    const QString iso = e[2].toString().toUpper();
    const int alias = e[3].toInt();
    if (alias != mid && !iso.isEmpty()) continue;  // shares the record of an earlier entry
    QString picture = iso.toLower();
    QString name = iso;
    if (iso.isEmpty()) {
      name = QString::number(mid);
      const auto it = pictureOfMid.find(mid);
      if (it == pictureOfMid.end()) continue;
      picture = it->second;
    }
    QImage src;
    if (!src.load(flagDir + QLatin1Char('/') + picture + QStringLiteral(".png"))) continue;
    const QString outPath = outDir + QStringLiteral("/FLAG_") + name + QStringLiteral(".png");
    if (!makeFlag(src).save(outPath, "PNG")) {
      std::fprintf(stderr, "tdw-flagconv: cannot write %s\n", qPrintable(outPath));
      return 1;
    }
    ++written;
  }
  std::printf("tdw-flagconv: %d flags\n", written);
  return 0;
}
