#include "platform/fonts.h"

#include <QLatin1String>

#include <algorithm>
#include <array>
#include <cmath>

namespace tdw {

namespace {

const QString kSans = QStringLiteral("DejaVu Sans");
const QString kMono = QStringLiteral("DejaVu Sans Mono");
const QString kSerif = QStringLiteral("DejaVu Serif");

constexpr std::array<const char*, 10> kMonoNames = {
    "Courier New", "Courier", "Consolas", "Lucida Console", "Fixedsys", "Terminal", "Lucida Sans Typewriter",
    "Monospace", "DejaVu Sans Mono", "Liberation Mono"};
constexpr std::array<const char*, 9> kSerifNames = {
    "Times New Roman", "Times", "Georgia", "Cambria", "Garamond", "Palatino Linotype", "Book Antiqua",
    "Serif", "DejaVu Serif"};

// DejaVu Sans: ascent plus descent is about 1.164 em.
constexpr double kCellPerEm = 1.164;

}  // namespace

QString fontFamily(const QString& name) {
  const QString n = name.trimmed();
  for (const char* mono : kMonoNames) {
    if (n.compare(QLatin1String(mono), Qt::CaseInsensitive) == 0) return kMono;
  }
  for (const char* serif : kSerifNames) {
    if (n.compare(QLatin1String(serif), Qt::CaseInsensitive) == 0) return kSerif;
  }
  return kSans;  // Tahoma, MS Sans Serif, Arial, Verdana, Segoe UI and anything unknown
}

QFont makeFont(const QString& name, int pointSize, bool bold, bool italic) {
  QFont font(fontFamily(name), std::max(1, pointSize));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QFont makeFontByHeight(const QString& name, int height, bool bold, bool italic) {
  QFont font(fontFamily(name));
  const int pixels = height < 0 ? -height : static_cast<int>(std::lround(height / kCellPerEm));
  font.setPixelSize(std::max(1, pixels));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace tdw
