#include "platform/inifile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QStringDecoder>

#include <sys/stat.h>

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
  QStringView name;
  QStringView value;
};

bool same(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QStringView unquote(QStringView v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    return v.mid(1, v.size() - 2);
  }
  return v;
}

// What one line is; the names and the value are views into the line.
Parsed parse(QStringView line) {
  const QStringView t = line.trimmed();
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

// The whole file as text: UTF-8 (a byte-order mark skipped), else the Windows code page. Empty when it cannot be read.
QString loadText(const std::filesystem::path& path) {
  ++readCount;
  auto read = readFileBytes(path);
  if (!read) return {};
  std::string_view bytes(*read);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) text = cp1252ToQString(bytes);
  return text;
}

// The text of the file last read, with what identifies that version of the file: start-up reads one settings
// file many times, and decoding a file of a hundred thousand list entries each time would cost seconds. A file
// that was replaced (every write here renames a new file into place), written to or resized no longer matches,
// and is read again.
struct FileVersion {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};
  struct timespec changed {};

  static std::optional<FileVersion> of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileVersion{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileVersion& o) const {
    return path == o.path && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// A few files are kept (tdw.ini, proxy.ini and the like are read in turn at start-up); the one used least
// recently goes first.
struct CachedFile {
  FileVersion version;
  QString text;
};
constexpr std::size_t kCachedFiles = 4;
std::mutex cacheMutex;
std::vector<CachedFile> cachedFiles;  // the most recently used last

void remember(const FileVersion& version, const QString& text) {
  std::lock_guard lock(cacheMutex);
  std::erase_if(cachedFiles, [&](const CachedFile& f) { return f.version.path == version.path; });
  if (cachedFiles.size() == kCachedFiles) cachedFiles.erase(cachedFiles.begin());
  cachedFiles.push_back({version, text});
}

// The file's text for the readers: the one read last while the file is the same, else read now.
QString currentText(const std::filesystem::path& path) {
  const std::optional<FileVersion> version = FileVersion::of(path);
  if (version) {
    std::lock_guard lock(cacheMutex);
    const auto it = std::find_if(cachedFiles.begin(), cachedFiles.end(),
                                 [&](const CachedFile& f) { return f.version == *version; });
    if (it != cachedFiles.end()) {
      std::rotate(it, it + 1, cachedFiles.end());
      return cachedFiles.back().text;
    }
  }
  QString text = loadText(path);
  // Kept only when the file did not change while it was read.
  if (version && FileVersion::of(path) == version) remember(*version, text);
  return text;
}

// The lines of a text without their line ends; a last empty line (after the last line end) is no line.
std::vector<QStringView> splitLines(QStringView text) {
  std::vector<QStringView> lines;
  qsizetype start = 0;
  while (start <= text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    QStringView line = text.mid(start, end - start);
    while (line.endsWith(u'\r')) line.chop(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

std::vector<QString> loadLines(const std::filesystem::path& path) {
  const QString text = loadText(path);
  const std::vector<QStringView> views = splitLines(text);
  std::vector<QString> lines;
  lines.reserve(views.size());
  for (const QStringView line : views) lines.push_back(line.toString());
  return lines;
}

// Replaces the file by the text (lines ended by CR LF) in UTF-8.
void saveText(const std::filesystem::path& path, const QString& text) {
  ++writeCount;
  const QByteArray out = text.toUtf8();
  std::string error;
  if (!writeFileAtomic(path, std::string_view(out.constData(), static_cast<std::size_t>(out.size())), 0666, &error)) {
    throw IniError("Unable to write to " + path.string() + (error.empty() ? "" : ": " + error));
  }
  // The readers that follow find what was written without reading it back, when it reads back as the same text
  // (a lone surrogate would not).
  const std::optional<FileVersion> version = FileVersion::of(path);
  if (version && version->size == out.size() && QStringView(text).isValidUtf16()) remember(*version, text);
}

void saveLines(const std::filesystem::path& path, const std::vector<QString>& lines) {
  qsizetype size = 0;
  for (const QString& line : lines) size += line.size() + 2;
  QString text;
  text.reserve(size);
  for (const QString& line : lines) {
    text += line;
    text += QLatin1String("\r\n");
  }
  saveText(path, text);
}

// Index range [begin, end) of the lines after the first header of `section`; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> findSection(const std::vector<QString>& lines, QStringView section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = parse(lines[i]);
    if (p.kind != Parsed::Section || !same(p.name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && parse(lines[end]).kind != Parsed::Section) ++end;
    return std::make_pair(i + 1, end);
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

std::optional<std::int64_t> parseInteger(QStringView text) {
  text = text.trimmed();
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  int base = 10;
  if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
    base = 16;
    text = text.mid(2);
  } else if (text.startsWith(u'$')) {
    base = 16;
    text = text.mid(1);
  }
  std::string digits;  // short enough to stay in the string itself
  digits.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return std::nullopt;
    digits += static_cast<char>(c.unicode());
  }
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto s = static_cast<std::int64_t>(v);
  return negative ? -s : s;
}

int integerOr(std::optional<QStringView> text, int def) {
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

double floatOr(std::optional<QStringView> text, double def) {
  if (!text) return def;
  const std::string s = text->trimmed().toString().toStdString();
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

QString IniFile::text() const {
  if (!pending_) return currentText(path_);
  QString joined;
  for (const QString& line : *pending_) {
    joined += line;
    joined += u'\n';
  }
  return joined;
}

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

// A single read parses no more than a snapshot does: the section headers, and the one section asked for.
QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  return IniSnapshot(*this).readString(section, key, def);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  return IniSnapshot(*this).readInteger(section, key, def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
  return IniSnapshot(*this).readFloat(section, key, def);
}

bool IniFile::sectionExists(const QString& section) const { return IniSnapshot(*this).sectionExists(section); }

bool IniFile::valueExists(const QString& section, const QString& key) const {
  return IniSnapshot(*this).valueExists(section, key);
}

QStringList IniFile::readSection(const QString& section) const { return IniSnapshot(*this).readSection(section); }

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
        lines[i] = p.name.toString() + u'=' + storedValue(value);  // keep the key's spelling as the file has it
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
  writeSection(section, values.size(), [&values](std::size_t i) { return values[i]; });
}

void IniFile::writeSection(const QString& section, std::size_t count,
                           const std::function<std::pair<QString, QString>(std::size_t)>& entry) {
  checkNames(section, QStringLiteral("Key"));
  std::unique_lock lock(writeMutex, std::defer_lock);
  if (!pending_) lock.lock();
  // The file's lines without any copy of the section, then the section at the end; written as one text, so a
  // list of a hundred thousand entries needs no string a line.
  const QString old = pending_ ? QString() : currentText(path_);
  std::vector<QStringView> lines;
  if (pending_) {
    lines.assign(pending_->begin(), pending_->end());
  } else {
    lines = splitLines(old);
  }
  QString text;
  text.reserve(old.size() + static_cast<qsizetype>(count) * 24 + section.size() + 8);
  bool inside = false;
  bool lastBlank = true;  // no line kept yet, or the last kept one is blank
  for (const QStringView line : lines) {
    const Parsed p = parse(line);
    if (p.kind == Parsed::Section) inside = same(p.name, section);
    if (inside) continue;
    text += line;
    text += QLatin1String("\r\n");
    lastBlank = line.trimmed().isEmpty();
  }
  if (!lastBlank) text += QLatin1String("\r\n");
  text += u'[' + section.trimmed() + u']' + QLatin1String("\r\n");
  for (std::size_t i = 0; i < count; ++i) {
    const auto [key, value] = entry(i);
    checkNames(section, key);  // a refused name throws before anything is written
    text += QStringView(key).trimmed();
    text += u'=';
    text += storedValue(value);
    text += QLatin1String("\r\n");
  }
  if (!pending_) {
    saveText(path_, text);
    return;
  }
  std::vector<QString> kept;
  for (const QStringView line : splitLines(text)) kept.push_back(line.toString());
  *pending_ = std::move(kept);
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

namespace {

bool isAscii(QStringView s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asciiFolded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

std::uint32_t hashUnits(QStringView s, bool fold) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const QChar c : s) {
    h ^= fold ? asciiFolded(c.unicode()) : c.unicode();
    h *= 16777619u;
  }
  return h;
}

// The hash of a name's case-folded form: ASCII names are folded as they are hashed, others through
// QString::toCaseFolded, so that both kinds of name that fold alike hash alike.
std::uint32_t foldedHash(QStringView s) {
  if (isAscii(s)) return hashUnits(s, true);
  return hashUnits(s.toString().toCaseFolded(), false);
}

// Equal once case-folded, as QString::toCaseFolded folds.
bool foldedEqual(QStringView a, QStringView b) {
  if (isAscii(a) && isAscii(b)) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
      if (asciiFolded(a[i].unicode()) != asciiFolded(b[i].unicode())) return false;
    }
    return true;
  }
  return a.toString().toCaseFolded() == b.toString().toCaseFolded();
}

}  // namespace

IniSnapshot::IniSnapshot(const IniFile& file) : text_(file.text()) {
  const QStringView all(text_);
  Section* current = nullptr;
  qsizetype bodyStart = 0;
  // Only a line that starts with "[" once trimmed can be a header: the text is searched for those characters
  // instead of being cut into lines, and the other lines are parsed with their section when it is asked for.
  for (qsizetype bracket = all.indexOf(u'['); bracket >= 0;) {
    const qsizetype start = bracket > 0 ? all.lastIndexOf(u'\n', bracket - 1) + 1 : 0;
    qsizetype end = all.indexOf(u'\n', bracket);
    if (end < 0) end = all.size();
    const QStringView line = all.mid(start, end - start);
    const Parsed p = line.trimmed().startsWith(u'[') ? parse(line) : Parsed{};
    if (p.kind == Parsed::Section) {
      if (current) current->body = all.mid(bodyStart, start - bodyStart);
      current = nullptr;
      if (!findSection(p.name)) {  // a later copy of a section is not read, as by the file's readers
        sections_.push_back(Section{p.name, {}, false, {}, {}});
        current = &sections_.back();
        bodyStart = std::min(end + 1, all.size());
      }
    }
    bracket = end < all.size() ? all.indexOf(u'[', end + 1) : -1;
  }
  if (current) current->body = all.mid(bodyStart);
}

void IniSnapshot::index(const Section& section) {
  section.indexed = true;
  const QStringView body = section.body;
  section.entries.reserve(static_cast<std::size_t>(body.count(u'\n')) + 1);
  for (qsizetype start = 0; start < body.size();) {
    qsizetype end = body.indexOf(u'\n', start);
    if (end < 0) end = body.size();
    const Parsed p = parse(body.mid(start, end - start));  // a line end's "\r" goes with the trimming
    if (p.kind == Parsed::Key) section.entries.push_back(Entry{p.name, p.value, foldedHash(p.name), true});
    start = end + 1;
  }
  std::size_t size = 8;
  while (size < section.entries.size() * 2) size *= 2;
  section.table.assign(size, 0);
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    Entry& e = section.entries[i];
    for (std::size_t s = e.hash & (size - 1);; s = (s + 1) & (size - 1)) {
      std::uint32_t& slot = section.table[s];
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(i + 1);
        break;
      }
      const Entry& other = section.entries[slot - 1];
      if (other.hash == e.hash && foldedEqual(other.key, e.key)) {
        e.first = false;
        break;
      }
    }
  }
}

const IniSnapshot::Section* IniSnapshot::findSection(QStringView name) const {
  for (const Section& s : sections_) {
    if (foldedEqual(s.name, name)) return &s;
  }
  return nullptr;
}

const QStringView* IniSnapshot::find(const QString& section, const QString& key) const {
  const Section* s = findSection(section);
  if (!s) return nullptr;
  if (!s->indexed) index(*s);
  if (s->entries.empty()) return nullptr;
  const std::uint32_t hash = foldedHash(key);
  const std::size_t near = s->lastFound > 4 ? s->lastFound - 4 : 0;
  for (std::size_t i = near; i < s->lastFound + 8 && i < s->entries.size(); ++i) {
    const Entry& e = s->entries[i];
    if (e.first && e.hash == hash && foldedEqual(e.key, key)) {
      s->lastFound = i;
      return &e.value;
    }
  }
  const std::size_t mask = s->table.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = s->table[i];
    if (slot == 0) return nullptr;
    const Entry& e = s->entries[slot - 1];
    if (e.hash == hash && foldedEqual(e.key, key)) {
      s->lastFound = slot - 1;
      return &e.value;
    }
  }
}

QString IniSnapshot::readString(const QString& section, const QString& key, const QString& def) const {
  const QStringView* v = find(section, key);
  return v ? v->toString() : def;
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int def) const {
  const QStringView* v = find(section, key);
  return v ? integerOr(*v, def) : def;
}

bool IniSnapshot::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniSnapshot::readFloat(const QString& section, const QString& key, double def) const {
  const QStringView* v = find(section, key);
  return v ? floatOr(*v, def) : def;
}

bool IniSnapshot::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniSnapshot::valueExists(const QString& section, const QString& key) const { return find(section, key); }

QStringList IniSnapshot::readSection(const QString& section) const {
  QStringList keys;
  if (const Section* s = findSection(section)) {
    if (!s->indexed) index(*s);
    keys.reserve(static_cast<qsizetype>(s->entries.size()));
    for (const Entry& e : s->entries) keys << e.key.toString();
  }
  return keys;
}

}  // namespace tdw
