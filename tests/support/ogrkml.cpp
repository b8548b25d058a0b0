#include "support/ogrkml.h"
#include "support/eventwait.h"

#include <QProcess>

namespace tdw::test {

OgrKml readKmlWithOgr(const std::filesystem::path& file) {
  OgrKml r;
  QProcess p;
  p.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QString::fromStdString(file.string())});
  if (!p.waitForFinished(tdw::test::scaledMs(60000)) || p.exitCode() != 0) {
    r.error = QString::fromUtf8(p.readAllStandardError());
    if (r.error.isEmpty()) r.error = QStringLiteral("ogrinfo did not finish");
    return r;
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& line : out.split(u'\n')) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("Layer name: "))) r.layer = t.mid(12);
    if (t.startsWith(QLatin1String("Name (String) = "))) r.names << t.mid(16);
    if (t.startsWith(QLatin1String("LINESTRING"))) {
      const QString inner = t.section(u'(', 1).section(u')', 0, 0);
      for (const QString& pt : inner.split(u',')) {
        const QStringList v = pt.trimmed().split(u' ');
        if (v.size() >= 2) r.points.emplace_back(v[0].toDouble(), v[1].toDouble());
      }
    }
  }
  return r;
}

}  // namespace tdw::test
