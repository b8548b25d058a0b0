// Settings files in the Windows ini form ("[Section]" lines, "Key=Value" lines), read and written the way the
// Windows profile functions do: sections and keys match without regard to case, a missing or unreadable key
// gives the caller's default, and every write goes to the file at once. Each write replaces the whole file
// atomically (temporary file, then rename), so a reader never sees half a file; other sections, keys, comments
// and their order are kept.
//
// Files are written in UTF-8 with CR LF line ends; a file that is not valid UTF-8 is read as Windows-1252.
// Numbers are locale-free: integers in decimal, floats as the shortest text that reads back to the same double,
// with '.' (a ',' is accepted on reading, for files written under a comma locale).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tdw {

// Raised when a write cannot be made (a read-only folder, a full disk) or a section or key name cannot be stored.
class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}
  explicit IniFile(const QString& path) : path_(path.toStdString()) {}
  IniFile(const IniFile& other) : path_(other.path_) {}
  IniFile& operator=(const IniFile& other) {
    path_ = other.path_;
    pending_.reset();
    return *this;
  }

  const std::filesystem::path& path() const { return path_; }

  QString readString(const QString& section, const QString& key, const QString& def) const;
  // Decimal (optionally "0x" or "$" hexadecimal), within the 32-bit range; anything else gives the default.
  int readInteger(const QString& section, const QString& key, int def) const;
  // True when the integer is not 0; a value that is no integer gives the default.
  bool readBool(const QString& section, const QString& key, bool def) const;
  double readFloat(const QString& section, const QString& key, double def) const;

  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;
  // The key names of a section, in file order.
  QStringList readSection(const QString& section) const;

  // Writers raise IniError. A value's line breaks become blanks; a value with blanks at either end, or that
  // is itself quoted, is written within double quotes so that it reads back unchanged.
  void writeString(const QString& section, const QString& key, const QString& value);
  void writeInteger(const QString& section, const QString& key, int value);
  void writeBool(const QString& section, const QString& key, bool value);
  void writeFloat(const QString& section, const QString& key, double value);
  // Removes the section with all its keys (every copy of it); nothing is written when there is none.
  void eraseSection(const QString& section);
  // Replaces every copy of the section by one copy, at the end of the file, that holds exactly these keys in this
  // order: one pass over the file however many keys there are (a list of many entries saved at once).
  void writeSection(const QString& section, const std::vector<std::pair<QString, QString>>& values);
  // The same for a list made entry by entry as it is written: `entry(i)` gives the key and the value of entry i,
  // for every i below count. A long list then needs no table of all its texts at once.
  void writeSection(const QString& section, std::size_t count,
                    const std::function<std::pair<QString, QString>(std::size_t)>& entry);
  void deleteKey(const QString& section, const QString& key);

  // Runs `changes` (reads and writes through this object) against the file's content in memory and replaces the
  // file once at the end: all of the changes or, when one raises, none of them. Saves many keys in one write.
  void batch(const std::function<void(IniFile&)>& changes);

  // How often files of this form were read from disk and replaced, over the whole process: tests check with it
  // that a reader of many keys reads the file once.
  static std::uint64_t fileReads();
  static std::uint64_t fileWrites();

 private:
  friend class IniSnapshot;
  std::vector<QString> lines() const;
  // The content as one text, lines ended by "\n": what the readers look through without a string a line.
  QString text() const;
  void store(std::vector<QString> lines);

  std::filesystem::path path_;
  std::optional<std::vector<QString>> pending_;  // the content while a batch runs
};

// The content of an ini file parsed once, for readers of many keys (start-up reads hundreds of thousands of list
// entries): every look-up is a hash look-up. It answers as the file's own readers would at the moment it was
// taken (inside a batch: the pending content), and never sees later writes.
//
// The text is kept whole and the keys and values are views into it. Only the section headers are found when the
// snapshot is taken; a section's keys are parsed, into one flat table, when the section is first asked for, so a
// reader of one section does not pay for a list of a hundred thousand entries in another.
class IniSnapshot {
 public:
  explicit IniSnapshot(const IniFile& file);
  IniSnapshot(const IniSnapshot&) = delete;
  IniSnapshot& operator=(const IniSnapshot&) = delete;

  QString readString(const QString& section, const QString& key, const QString& def) const;
  int readInteger(const QString& section, const QString& key, int def) const;
  bool readBool(const QString& section, const QString& key, bool def) const;
  double readFloat(const QString& section, const QString& key, double def) const;
  bool sectionExists(const QString& section) const;
  bool valueExists(const QString& section, const QString& key) const;
  QStringList readSection(const QString& section) const;

 private:
  struct Entry {
    QStringView key;     // spelled as in the file
    QStringView value;   // unquoted
    std::uint32_t hash;  // of the case-folded key
    bool first;          // no entry before it has the same key (the first of equal keys wins)
  };
  struct Section {
    QStringView name;
    QStringView body;                          // the lines after the header, up to the next header
    mutable bool indexed = false;
    mutable std::vector<Entry> entries;        // file order, equal keys included
    mutable std::vector<std::uint32_t> table;  // index + 1 of the first entry of each folded key; 0: free
    // The entry found last: a reader of a list asks for keys near each other in the file one after the
    // other, so the entries around the last one found are tried before the table.
    mutable std::size_t lastFound = 0;
  };
  static void index(const Section& section);
  const Section* findSection(QStringView name) const;
  const QStringView* find(const QString& section, const QString& key) const;

  QString text_;
  std::vector<Section> sections_;  // the first copy of each section, in file order
};

}  // namespace tdw
