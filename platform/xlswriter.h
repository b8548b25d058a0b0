// Writer of Excel 97-2003 workbooks (.xls): BIFF8 records in an OLE2 compound file, as Excel,
// LibreOffice and the usual readers open them. It covers what the program's exports use and no more:
// several named sheets; text, integer and real number cells; fonts (name, height, weight, italic,
// colour); number formats ("0.0"); palette colours; solid fills; horizontal alignment; borders of
// any side in a palette colour; merged ranges; default and per-column widths.
//
// Build a workbook in memory, then save it:
//
//     tdw::XlsWorkbook book;
//     book.setPaletteColor(30, 119, 119, 170);
//     tdw::XlsStyle title;
//     title.font.weight = 800;
//     title.font.color = tdw::XlsColor::White;
//     title.align = tdw::XlsAlign::Centre;
//     title.fill = 30;
//     tdw::XlsSheet& sheet = book.addSheet("Arrivals");
//     sheet.setDefaultColumnWidth(8);
//     sheet.setColumnWidth(0, 6400);
//     sheet.setText(0, 0, "Ship arrivals", title);
//     sheet.merge(0, 0, 0, 6);
//     sheet.setNumber(3, 3, 9234567);
//     sheet.setNumber(3, 4, 12.5, tdw::XlsStyle{.numberFormat = "0.0"});
//     sheet.addBorder(3, 0, tdw::XlsSide::Left, tdw::XlsLine::Medium, 30);
//     std::string error;
//     if (!book.save(path, &error)) { /* show "Export failed" or the error text */ }
//
// Every cell carries its whole look (XlsStyle); the writer shares one format record among equal
// looks and one font record among equal fonts, so callers never juggle format indices. A border is
// added to a cell's look without changing the rest of it, so frames can be drawn after the cells
// are filled; a border on a position without a cell makes a blank cell that carries it (needed on
// the edges of merged ranges).
//
// Rows are 0 to 65535 and columns 0 to 255 (the format's limits); a cell outside is refused (false).
// Texts longer than 32767 UTF-16 units are cut there. Values are plain data: the writer reads no
// settings and formats nothing for the user.
//
// Not thread-safe; a workbook belongs to the thread that builds it.
#pragma once

#include <QHash>
#include <QString>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tdw {

class XlsWorkbook;

// Palette indices with a fixed meaning. Indices 8 to 63 are the workbook's palette (the 56 colours of
// Excel 97 until changed with setPaletteColor).
namespace XlsColor {
inline constexpr int Black = 8;
inline constexpr int White = 9;
inline constexpr int Automatic = 0x7FFF;  // the reader's default: black text, no fill, black border
}  // namespace XlsColor

struct XlsFont {
  QString name = QStringLiteral("Arial");
  int height = 200;  // twips (1/20 point): 200 is 10 points
  int weight = 400;  // 400 normal, 700 bold, 100 to 1000
  bool italic = false;
  int color = XlsColor::Automatic;  // palette index

  friend bool operator==(const XlsFont&, const XlsFont&) = default;
  friend auto operator<=>(const XlsFont& a, const XlsFont& b) {
    return std::tie(a.name, a.height, a.weight, a.italic, a.color) <=>
           std::tie(b.name, b.height, b.weight, b.italic, b.color);
  }
};

enum class XlsAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class XlsLine : std::uint8_t { None = 0, Thin = 1, Medium = 2, Thick = 5 };
enum class XlsSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct XlsBorder {
  XlsLine line = XlsLine::None;
  int color = XlsColor::Black;  // palette index

  friend auto operator<=>(const XlsBorder&, const XlsBorder&) = default;
};

// The whole look of one cell.
struct XlsStyle {
  XlsFont font;
  XlsAlign align = XlsAlign::General;
  int fill = -1;          // palette index of a solid fill; -1 for none
  QString numberFormat;   // Excel format code such as "0.0"; empty for General
  XlsBorder borders[4];   // by XlsSide

  friend bool operator==(const XlsStyle&, const XlsStyle&) = default;
  friend auto operator<=>(const XlsStyle& a, const XlsStyle& b) {
    return std::tie(a.font, a.align, a.fill, a.numberFormat, a.borders[0], a.borders[1], a.borders[2],
                    a.borders[3]) <=> std::tie(b.font, b.align, b.fill, b.numberFormat, b.borders[0],
                                               b.borders[1], b.borders[2], b.borders[3]);
  }
};

class XlsSheet {
 public:
  static constexpr int MaxRows = 65536;
  static constexpr int MaxColumns = 256;

  // The name as it is written: see XlsWorkbook::addSheet.
  const QString& name() const { return name_; }

  // Width of the columns without a width of their own, in characters (0 to 255).
  void setDefaultColumnWidth(int characters);
  // Width of one column in 1/256 of a character (0 to 65535).
  bool setColumnWidth(int column, int width);

  // A cell set again is replaced, value and look. An empty text makes a blank cell with the look.
  bool setText(int row, int column, const QString& text, const XlsStyle& style = {});
  bool setNumber(int row, int column, double value, const XlsStyle& style = {});
  // A cell without a value (formatting only).
  bool setBlank(int row, int column, const XlsStyle& style = {});
  // Adds a border to the cell's look; a missing cell becomes a blank cell with the default look.
  bool addBorder(int row, int column, XlsSide side, XlsLine line, int color);
  // Merges the rectangle (inclusive); the value of its first cell is what readers show. Refused when
  // it lies outside the sheet, is a single cell or overlaps an earlier merge.
  bool merge(int firstRow, int firstColumn, int lastRow, int lastColumn);

 private:
  friend class XlsWorkbook;
  enum class Kind : std::uint8_t { Blank, Text, Number };
  struct Cell {
    Kind kind = Kind::Blank;
    double number = 0;
    int text = -1;   // index into the workbook's strings
    int style = 0;   // index into the workbook's styles
  };
  struct Range {
    int r1, c1, r2, c2;
  };

  XlsSheet(XlsWorkbook* book, QString name) : book_(book), name_(std::move(name)) {}
  Cell* place(int row, int column);

  XlsWorkbook* book_;
  QString name_;
  int defaultWidth_ = 8;
  std::map<int, int> widths_;
  std::map<std::uint32_t, Cell> cells_;  // key: row << 8 | column, so rows come out in order
  std::vector<Range> merges_;
};

class XlsWorkbook {
 public:
  XlsWorkbook();
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  // Sets palette entry `index` (8 to 63); false for another index.
  bool setPaletteColor(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

  // Adds a sheet after the others. The name is made acceptable to the format: the characters
  // [ ] : * ? / \ become "_", a leading or trailing apostrophe is dropped, it is cut to 31 characters,
  // an empty name becomes "Sheet", and a name that another sheet has already (ignoring case) gets
  // " (2)", " (3)" ... within the 31 characters. The reference stays valid for the workbook's life.
  XlsSheet& addSheet(const QString& name);
  int sheetCount() const { return static_cast<int>(sheets_.size()); }

  // The whole file. A workbook without sheets gets one empty sheet named "Sheet".
  std::string bytes() const;
  // Writes the file through a temporary file renamed over `target`: on failure the target is as it
  // was, no partial file stays behind, false is returned and `error` (when given) holds the reason.
  bool save(const std::filesystem::path& target, std::string* error = nullptr) const;

 private:
  friend class XlsSheet;
  int styleIndex(const XlsStyle& style);
  int stringIndex(const QString& text);

  std::uint32_t palette_[56];
  std::vector<std::unique_ptr<XlsSheet>> sheets_;
  std::vector<XlsStyle> styles_;  // index 0: the default look
  std::map<XlsStyle, int> styleIds_;
  std::vector<QString> strings_;
  QHash<QString, int> stringIds_;
};

}  // namespace tdw
