#include "platform/inifile.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include <QStringDecoder>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/textformat.h"

namespace tdw {
namespace {

// Read, change and write back happen under one lock, so two writers in this process never lose each other's key.
std::recursive_mutex writeMutex;
std::atomic<std::uint64_t> readCount{0};
std::atomic<std::uint64_t> writeCount{0};

struct Parsed {
  enum Kind { Other, Section, Key } kind = Other;
  QString name;
  QString value;
};

bool same(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

QString unquote(QString v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    return v.mid(1, v.size() - 2);
  }
  return v;
}

Parsed parse(const QString& line) {
  const QString t = line.trimmed();
  Parsed p;
  if (t.isEmpty() || t.front() == u';' || t.front() == u'#') return p;
  if (t.front() == u'[') {
    const auto close = t.indexOf(u']');
    if (close > 0) {
      p.kind = Parsed::Section;
      p.name = t.mid(1, close - 1).trimmed();
    }
    return p;
  }
  const auto eq = t.indexOf(u'=');
  if (eq <= 0) return p;
  p.kind = Parsed::Key;
  p.name = t.left(eq).trimmed();
  p.value = unquote(t.mid(eq + 1).trimmed());
  return p;
}

std::vector<QString> loadLines(const std::filesystem::path& path) {
  ++readCount;
  auto read = readFileBytes(path);
  if (!read) return {};
  std::string bytes = std::move(*read);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) text = cp1252ToQString(bytes);
  std::vector<QString> lines;
  for (const auto& piece : QStringView(text).split(u'\n')) {
    QString line = piece.toString();
    while (line.endsWith(u'\r')) line.chop(1);
    lines.push_back(std::move(line));
  }
  if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

void saveLines(const std::filesystem::path& path, const std::vector<QString>& lines) {
  ++writeCount;
  QByteArray out;
  for (const QString& line : lines) {
    out += line.toUtf8();
    out += "\r\n";
  }
  std::string error;
  if (!writeFileAtomic(path, std::string_view(out.constData(), static_cast<std::size_t>(out.size())), 0666, &error)) {
    throw IniError("Unable to write to " + path.string() + (error.empty() ? "" : ": " + error));
  }
}

// Index range [begin, end) of the lines after the first header of `section`; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> findSection(const std::vector<QString>& lines,
                                                               const QString& section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = parse(lines[i]);
    if (p.kind != Parsed::Section || !same(p.name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && parse(lines[end]).kind != Parsed::Section) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<QString> lookup(const std::vector<QString>& lines, const QString& section, const QString& key) {
  const auto range = findSection(lines, section);
  if (!range) return std::nullopt;
  for (std::size_t i = range->first; i < range->second; ++i) {
    const Parsed p = parse(lines[i]);
    if (p.kind == Parsed::Key && same(p.name, key)) return p.value;
  }
  return std::nullopt;
}

void checkNames(const QString& section, const QString& key) {
  const auto bad = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
  const QString k = key.trimmed();
  if (section.trimmed().isEmpty() || section.contains(u']') || bad(section) || k.isEmpty() || key.contains(u'=') ||
      bad(key) || k.front() == u'[' || k.front() == u';' || k.front() == u'#') {
    throw IniError("Invalid ini section or key name: [" + section.toStdString() + "] " + key.toStdString());
  }
}

QString storedValue(QString value) {
  value.replace(u'\r', u' ');
  value.replace(u'\n', u' ');
  const bool edges = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
  const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                      value.back() == value.front();
  if (edges || quoted) return u'"' + value + u'"';
  return value;
}

std::optional<std::int64_t> parseInteger(QString text) {
  text = text.trimmed();
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove(0, 1);
  }
  int base = 10;
  if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
    base = 16;
    text.remove(0, 2);
  } else if (text.startsWith(u'$')) {
    base = 16;
    text.remove(0, 1);
  }
  const QByteArray digits = text.toLatin1();
  if (digits.isEmpty() || text.size() != digits.size()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), v, base);
  if (ec != std::errc() || p != digits.constData() + digits.size()) return std::nullopt;
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto s = static_cast<std::int64_t>(v);
  return negative ? -s : s;
}

int integerOr(const std::optional<QString>& text, int def) {
  if (!text) return def;
  const auto v = parseInteger(*text);
  // Hexadecimal values up to 0xFFFFFFFF stand for the 32-bit pattern, as the Windows reader takes them.
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::uint32_t>::max()) {
    return def;
  }
  if (*v > std::numeric_limits<std::int32_t>::max()) {
    const bool hex = text->contains(u'$') || text->contains(u"0x", Qt::CaseInsensitive);
    if (!hex) return def;
    return static_cast<int>(static_cast<std::uint32_t>(*v));
  }
  return static_cast<int>(*v);
}

double floatOr(const std::optional<QString>& text, double def) {
  if (!text) return def;
  const std::string s = text->trimmed().toStdString();
  double v = 0;
  if (parseMachineNumber(s, v)) return v;
  if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1) {
    std::string dotted = s;
    dotted[dotted.find(',')] = '.';
    if (parseMachineNumber(dotted, v)) return v;
  }
  return def;
}

}  // namespace

std::uint64_t IniFile::fileReads() { return readCount.load(); }
std::uint64_t IniFile::fileWrites() { return writeCount.load(); }

std::vector<QString> IniFile::lines() const { return pending_ ? *pending_ : loadLines(path_); }

void IniFile::store(std::vector<QString> lines) {
  if (pending_) {
    *pending_ = std::move(lines);
  } else {
    saveLines(path_, lines);
  }
}

void IniFile::batch(const std::function<void(IniFile&)>& changes) {
  if (pending_) {  // already inside a batch: part of it
    changes(*this);
    return;
  }
  std::lock_guard lock(writeMutex);
  const std::vector<QString> before = loadLines(path_);
  pending_ = before;
  try {
    changes(*this);
  } catch (...) {
    pending_.reset();
    throw;
  }
  std::vector<QString> after = std::move(*pending_);
  pending_.reset();
  if (after != before) saveLines(path_, after);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  return lookup(lines(), section, key).value_or(def);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  return integerOr(lookup(lines(), section, key), def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
  return floatOr(lookup(lines(), section, key), def);
}

bool IniFile::sectionExists(const QString& section) const {
  return findSection(lines(), section).has_value();
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
  return lookup(lines(), section, key).has_value();
}

QStringList IniFile::readSection(const QString& section) const {
  const auto lines = this->lines();
  QStringList keys;
  if (const auto range = findSection(lines, section)) {
    for (std::size_t i = range->first; i < range->second; ++i) {
      const Parsed p = parse(lines[i]);
      if (p.kind == Parsed::Key) keys << p.name;
    }
  }
  return keys;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
  checkNames(section, key);
  const QString line = key.trimmed() + u'=' + storedValue(value);
  std::unique_lock lock(writeMutex, std::defer_lock);
  if (!pending_) lock.lock();
  auto lines = this->lines();
  if (const auto range = findSection(lines, section)) {
    std::size_t insertAt = range->first;
    for (std::size_t i = range->first; i < range->second; ++i) {
      const Parsed p = parse(lines[i]);
      if (p.kind == Parsed::Key && same(p.name, key)) {
        lines[i] = p.name + u'=' + storedValue(value);  // keep the key's spelling as the file has it
        store(std::move(lines));
        return;
      }
      if (!lines[i].trimmed().isEmpty()) insertAt = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
  } else {
    if (!lines.empty() && !lines.back().trimmed().isEmpty()) lines.emplace_back();
    lines.push_back(u'[' + section.trimmed() + u']');
    lines.push_back(line);
  }
  store(std::move(lines));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
  writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
  writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value) {
  writeString(section, key, QString::fromStdString(machineNumber(value)));
}

void IniFile::eraseSection(const QString& section) {
  std::unique_lock lock(writeMutex, std::defer_lock);
  if (!pending_) lock.lock();
  auto lines = this->lines();
  std::vector<QString> kept;
  bool inside = false;
  bool changed = false;
  for (auto& line : lines) {
    const Parsed p = parse(line);
    if (p.kind == Parsed::Section) inside = same(p.name, section);
    if (inside) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  if (changed) store(std::move(kept));
}

void IniFile::writeSection(const QString& section, const std::vector<std::pair<QString, QString>>& values) {
  checkNames(section, QStringLiteral("Key"));
  std::vector<QString> body;
  body.reserve(values.size() + 1);
  body.push_back(u'[' + section.trimmed() + u']');
  for (const auto& [key, value] : values) {
    checkNames(section, key);
    body.push_back(key.trimmed() + u'=' + storedValue(value));
  }
  std::unique_lock lock(writeMutex, std::defer_lock);
  if (!pending_) lock.lock();
  auto lines = this->lines();
  std::vector<QString> kept;
  kept.reserve(lines.size() + body.size() + 1);
  bool inside = false;
  for (auto& line : lines) {
    const Parsed p = parse(line);
    if (p.kind == Parsed::Section) inside = same(p.name, section);
    if (!inside) kept.push_back(std::move(line));
  }
  if (!kept.empty() && !kept.back().trimmed().isEmpty()) kept.emplace_back();
  std::move(body.begin(), body.end(), std::back_inserter(kept));
  store(std::move(kept));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
  std::unique_lock lock(writeMutex, std::defer_lock);
  if (!pending_) lock.lock();
  auto lines = this->lines();
  const auto range = findSection(lines, section);
  if (!range) return;
  for (std::size_t i = range->first; i < range->second; ++i) {
    const Parsed p = parse(lines[i]);
    if (p.kind == Parsed::Key && same(p.name, key)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      store(std::move(lines));
      return;
    }
  }
}

}  // namespace tdw

namespace tdw {

IniSnapshot::IniSnapshot(const IniFile& file) {
  Section* current = nullptr;
  for (const QString& line : file.lines()) {
    const Parsed p = parse(line);
    if (p.kind == Parsed::Section) {
      const auto [it, fresh] = sections_.try_emplace(p.name.toCaseFolded());
      current = fresh ? &it->second : nullptr;  // a later copy of a section is not read, as by the file's readers
    } else if (p.kind == Parsed::Key && current) {
      current->keys << p.name;
      current->values.try_emplace(p.name.toCaseFolded(), p.value);
    }
  }
}

const QString* IniSnapshot::find(const QString& section, const QString& key) const {
  const auto s = sections_.find(section.toCaseFolded());
  if (s == sections_.end()) return nullptr;
  const auto v = s->second.values.find(key.toCaseFolded());
  return v == s->second.values.end() ? nullptr : &v->second;
}

QString IniSnapshot::readString(const QString& section, const QString& key, const QString& def) const {
  const QString* v = find(section, key);
  return v ? *v : def;
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int def) const {
  const QString* v = find(section, key);
  return v ? integerOr(*v, def) : def;
}

bool IniSnapshot::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniSnapshot::readFloat(const QString& section, const QString& key, double def) const {
  const QString* v = find(section, key);
  return v ? floatOr(*v, def) : def;
}

bool IniSnapshot::sectionExists(const QString& section) const {
  return sections_.count(section.toCaseFolded()) != 0;
}

bool IniSnapshot::valueExists(const QString& section, const QString& key) const { return find(section, key); }

QStringList IniSnapshot::readSection(const QString& section) const {
  const auto s = sections_.find(section.toCaseFolded());
  return s == sections_.end() ? QStringList() : s->second.keys;
}

}  // namespace tdw
