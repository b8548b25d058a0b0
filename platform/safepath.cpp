#include "platform/safepath.h"

#include <QUrl>

namespace tdw {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool forbiddenChar(char32_t c) {
  return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':';
}

bool forbiddenInCleanName(char32_t c) {
  return forbiddenChar(c) || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

}  // namespace

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.find("..") != std::string_view::npos || name == ".") return false;
  for (const char ch : name) {
    if (forbiddenChar(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

bool isPlainFileName(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  return isPlainFileName(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!isPlainFileName(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool isSafeRelativePath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  return isSafeRelativePath(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString cleanFileName(const QString& name) {
  QString clean;
  clean.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      clean += c;
      clean += name[++i];
    } else if (c.isSurrogate() || forbiddenInCleanName(c.unicode())) {
      clean += QLatin1Char('_');
    } else {
      clean += c;
    }
  }
  while (clean.contains(QLatin1String(".."))) clean.replace(QLatin1String(".."), QLatin1String("__"));
  if (clean.isEmpty() || clean == QLatin1String(".")) clean = QStringLiteral("_");
  while (clean.toUtf8().size() > static_cast<qsizetype>(kMaxNameBytes)) {
    clean.chop(clean.size() >= 2 && clean.back().isLowSurrogate() ? 2 : 1);
  }
  return clean;
}

bool isWebAddress(const QString& url) {
  const QUrl u(url.trimmed());
  if (!u.isValid() || u.host().isEmpty()) return false;
  const QString scheme = u.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace tdw
