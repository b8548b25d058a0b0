// The workbook writer, checked through two readers that share nothing with it: xlrd (values and
// the whole formatting) and libfreexl (values and sheet names).
#include "platform/xlswriter.h"
#include "support/xlsreaders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <freexl.h>

#include <filesystem>
#include <fstream>


namespace fs = std::filesystem;
using tdw::XlsAlign;
using tdw::XlsLine;
using tdw::XlsSide;
using tdw::XlsStyle;
using tdw::XlsWorkbook;

namespace {

class XlsWriter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  fs::path path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

  // Saves the workbook and reads it back with xlrd, failing the test on any complaint.
  QJsonObject saveAndRead(const XlsWorkbook& book, const char* name = "book.xls", int sample = 1) {
    std::string error;
    EXPECT_TRUE(book.save(path(name), &error)) << error;
    QJsonObject read = tdw::test::readWithXlrd(path(name), sample);
    EXPECT_FALSE(read.contains("error")) << read.value("error").toString().toStdString();
    EXPECT_EQ(read.value("warnings").toString(), QString()) << "xlrd complained";
    return read;
  }
  std::vector<tdw::test::FreexlSheet> readFreexl(const char* name = "book.xls") {
    std::vector<tdw::test::FreexlSheet> sheets;
    std::string error;
    EXPECT_TRUE(tdw::test::readWithFreexl(path(name), sheets, error)) << error;
    return sheets;
  }

  QTemporaryDir dir_;
};

const QJsonObject sheetInfo(const QJsonObject& read, int i) {
  const QJsonArray sheets = read["sheets"].toArray();
  return i < sheets.size() ? sheets.at(i).toObject() : QJsonObject();
}
const QJsonArray sheetAt(const QJsonObject& read, int i) { return sheetInfo(read, i)["cells"].toArray(); }

// The cell [row, column, kind, value, xf] at a position, or an empty array.
const QJsonArray cellAt(const QJsonObject& read, int sheet, int row, int column) {
  for (const auto& v : sheetAt(read, sheet)) {
    const QJsonArray c = v.toArray();
    if (c[0].toInt() == row && c[1].toInt() == column) return c;
  }
  return {};
}
QJsonObject xfOf(const QJsonObject& read, const QJsonArray& cell) {
  return read["xfs"].toObject()[QString::number(cell[4].toInt())].toObject();
}

TEST_F(XlsWriter, TextAndNumberCellsInSeveralNamedSheets) {
  XlsWorkbook book;
  tdw::XlsSheet& first = book.addSheet("Expected");
  first.setText(0, 0, "Plain ASCII");
  first.setText(1, 0, QString::fromUtf8("Ærøskøbing – Göteborg → Šibenik"));  // beyond one byte a character
  first.setText(2, 0, QString::fromUtf8("港口 🚢"));                                // CJK and a surrogate pair
  first.setText(3, 0, "");
  first.setNumber(0, 1, 9234567);       // integer
  first.setNumber(1, 1, -536870912);    // smallest compact integer
  first.setNumber(2, 1, 1e12);          // integer too big for the compact form
  first.setNumber(3, 1, 12.34);         // real
  first.setNumber(4, 1, -0.5);
  first.setText(5, 2, "Plain ASCII");  // a text used twice
  tdw::XlsSheet& second = book.addSheet("Arrivals");
  second.setNumber(10, 200, 7);
  book.addSheet("Empty");

  const QJsonObject read = saveAndRead(book);
  const QJsonArray sheets = read["sheets"].toArray();
  ASSERT_EQ(sheets.size(), 3);
  EXPECT_EQ(sheets[0].toObject()["name"].toString(), "Expected");
  EXPECT_EQ(sheets[1].toObject()["name"].toString(), "Arrivals");
  EXPECT_EQ(sheets[2].toObject()["name"].toString(), "Empty");
  EXPECT_EQ(cellAt(read, 0, 0, 0)[3].toString(), "Plain ASCII");
  EXPECT_EQ(cellAt(read, 0, 1, 0)[3].toString(), QString::fromUtf8("Ærøskøbing – Göteborg → Šibenik"));
  EXPECT_EQ(cellAt(read, 0, 2, 0)[3].toString(), QString::fromUtf8("港口 🚢"));
  EXPECT_EQ(cellAt(read, 0, 3, 0)[2].toString(), "blank") << "an empty text is an empty cell";
  EXPECT_EQ(cellAt(read, 0, 0, 1)[3].toDouble(), 9234567.0);
  EXPECT_EQ(cellAt(read, 0, 1, 1)[3].toDouble(), -536870912.0);
  EXPECT_EQ(cellAt(read, 0, 2, 1)[3].toDouble(), 1e12);
  EXPECT_EQ(cellAt(read, 0, 3, 1)[3].toDouble(), 12.34);
  EXPECT_EQ(cellAt(read, 0, 4, 1)[3].toDouble(), -0.5);
  EXPECT_EQ(cellAt(read, 0, 5, 2)[3].toString(), "Plain ASCII");
  EXPECT_EQ(cellAt(read, 1, 10, 200)[3].toDouble(), 7.0);
  EXPECT_EQ(sheets[2].toObject()["nrows"].toInt(), 0);

  const auto fx = readFreexl();
  ASSERT_EQ(fx.size(), 3u);
  EXPECT_EQ(fx[0].name, "Expected");
  EXPECT_EQ(fx[1].name, "Arrivals");
  ASSERT_GE(fx[0].rows, 6u);
  EXPECT_EQ(fx[0].cells[1][0].text, "Ærøskøbing – Göteborg → Šibenik");
  EXPECT_EQ(fx[0].cells[2][0].text, "港口 🚢");
  EXPECT_EQ(fx[0].cells[0][1].type, FREEXL_CELL_INT);
  EXPECT_EQ(fx[0].cells[0][1].integer, 9234567);
  EXPECT_EQ(fx[0].cells[3][1].type, FREEXL_CELL_DOUBLE);
  EXPECT_DOUBLE_EQ(fx[0].cells[3][1].real, 12.34);
  EXPECT_DOUBLE_EQ(fx[0].cells[2][1].real + fx[0].cells[2][1].integer, 1e12);
  EXPECT_EQ(fx[0].cells[5][2].text, "Plain ASCII");
  ASSERT_EQ(fx[1].rows, 11u);
  EXPECT_EQ(fx[1].cells[10][200].integer, 7);
}

TEST_F(XlsWriter, SheetNamesAreMadeAcceptable) {
  const struct {
    const char* wanted;
    const char* written;
  } cases[] = {
      {"Ports [2026]: a/b\\c*d?e", "Ports _2026__ a_b_c_d_e"},
      {"'quoted'", "quoted"},
      {"", "Sheet"},
      {"A name that is far longer than the thirty-one characters", "A name that is far longer than "},
      {"ports", "ports"},
      {"PORTS", "PORTS (2)"},  // names compare without case
      {"Ports", "Ports (3)"},
      {"A name that is far longer than the thirty-one characters", "A name that is far longer t (2)"},
  };
  XlsWorkbook book;
  for (const auto& c : cases) {
    EXPECT_EQ(book.addSheet(QString::fromUtf8(c.wanted)).name(), QString::fromUtf8(c.written)) << c.wanted;
  }
  const QJsonObject read = saveAndRead(book);
  const QJsonArray sheets = read["sheets"].toArray();
  ASSERT_EQ(sheets.size(), static_cast<qsizetype>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(sheetInfo(read, static_cast<int>(i))["name"].toString(), QString::fromUtf8(cases[i].written));
  }
}

TEST_F(XlsWriter, FontsFillsAlignmentAndNumberFormat) {
  XlsWorkbook book;
  ASSERT_TRUE(book.setPaletteColor(30, 119, 119, 170));
  EXPECT_FALSE(book.setPaletteColor(7, 1, 2, 3));
  EXPECT_FALSE(book.setPaletteColor(64, 1, 2, 3));
  XlsStyle title;
  title.font.weight = 800;
  title.font.color = tdw::XlsColor::White;
  title.align = XlsAlign::Centre;
  title.fill = 30;
  XlsStyle report;
  report.font.italic = true;
  report.font.height = 160;
  report.align = XlsAlign::Right;
  XlsStyle header = title;
  header.font.weight = 700;
  XlsStyle tenths;
  tenths.numberFormat = "0.0";
  XlsStyle other;
  other.font.name = "DejaVu Sans";
  other.align = XlsAlign::Left;

  tdw::XlsSheet& sheet = book.addSheet("Look");
  sheet.setText(0, 0, "Title", title);
  sheet.setText(1, 0, "Report", report);
  sheet.setText(2, 0, "Header", header);
  sheet.setNumber(3, 0, 12.25, tenths);
  sheet.setNumber(4, 0, 3);
  sheet.setText(5, 0, "Other", other);
  sheet.setText(6, 0, "Title again", title);

  const QJsonObject read = saveAndRead(book);
  const QJsonArray c30 = read["palette"].toObject()["30"].toArray();
  EXPECT_EQ(c30, (QJsonArray{119, 119, 170}));
  EXPECT_EQ(read["palette"].toObject()["31"].toArray(), (QJsonArray{204, 204, 255})) << "others keep the default";

  const QJsonObject t = xfOf(read, cellAt(read, 0, 0, 0));
  EXPECT_EQ(t["font"].toObject()["name"].toString(), "Arial");
  EXPECT_EQ(t["font"].toObject()["weight"].toInt(), 800);
  EXPECT_EQ(t["font"].toObject()["colour"].toInt(), 9);
  EXPECT_EQ(t["font"].toObject()["height"].toInt(), 200);
  EXPECT_FALSE(t["font"].toObject()["italic"].toBool());
  EXPECT_EQ(t["halign"].toInt(), 2);
  EXPECT_EQ(t["pattern"].toInt(), 1);
  EXPECT_EQ(t["fill"].toInt(), 30);

  const QJsonObject r = xfOf(read, cellAt(read, 0, 1, 0));
  EXPECT_TRUE(r["font"].toObject()["italic"].toBool());
  EXPECT_EQ(r["font"].toObject()["height"].toInt(), 160);
  EXPECT_EQ(r["font"].toObject()["weight"].toInt(), 400);
  EXPECT_EQ(r["halign"].toInt(), 3);
  EXPECT_EQ(r["pattern"].toInt(), 0);

  const QJsonObject h = xfOf(read, cellAt(read, 0, 2, 0));
  EXPECT_EQ(h["font"].toObject()["weight"].toInt(), 700);
  EXPECT_EQ(h["fill"].toInt(), 30);

  EXPECT_EQ(xfOf(read, cellAt(read, 0, 3, 0))["format"].toString(), "0.0");
  EXPECT_EQ(xfOf(read, cellAt(read, 0, 4, 0))["format"].toString(), "General");
  EXPECT_EQ(xfOf(read, cellAt(read, 0, 4, 0))["halign"].toInt(), 0);
  EXPECT_EQ(xfOf(read, cellAt(read, 0, 5, 0))["font"].toObject()["name"].toString(), "DejaVu Sans");
  EXPECT_EQ(xfOf(read, cellAt(read, 0, 5, 0))["halign"].toInt(), 1);
  EXPECT_EQ(cellAt(read, 0, 6, 0)[4], cellAt(read, 0, 0, 0)[4]) << "equal looks share one format";

  const auto fx = readFreexl();
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_DOUBLE_EQ(fx[0].cells[3][0].real, 12.25);
}

TEST_F(XlsWriter, BordersOnAnySideKeepTheRestOfTheLook) {
  XlsWorkbook book;
  book.setPaletteColor(30, 119, 119, 170);
  XlsStyle header;
  header.font.weight = 700;
  header.fill = 30;
  header.align = XlsAlign::Centre;
  tdw::XlsSheet& sheet = book.addSheet("Frame");
  sheet.setText(0, 0, "Left edge", header);
  sheet.setText(0, 1, "Right edge", header);
  sheet.setNumber(1, 1, 5);
  for (int row = 0; row < 2; ++row) {
    sheet.addBorder(row, 0, XlsSide::Left, XlsLine::Medium, 30);
    sheet.addBorder(row, 1, XlsSide::Right, XlsLine::Medium, 30);
  }
  sheet.addBorder(1, 0, XlsSide::Bottom, XlsLine::Medium, 30);  // a blank cell that carries it
  sheet.addBorder(1, 1, XlsSide::Bottom, XlsLine::Medium, 30);
  sheet.addBorder(0, 1, XlsSide::Top, XlsLine::Thin, 12);

  const QJsonObject read = saveAndRead(book);
  const QJsonObject leftTop = xfOf(read, cellAt(read, 0, 0, 0));
  EXPECT_EQ(leftTop["borders"].toObject()["left"].toArray(), (QJsonArray{2, 30}));
  EXPECT_EQ(leftTop["borders"].toObject()["right"].toArray()[0].toInt(), 0);
  EXPECT_EQ(leftTop["fill"].toInt(), 30) << "the fill stays";
  EXPECT_EQ(leftTop["font"].toObject()["weight"].toInt(), 700);
  const QJsonObject rightTop = xfOf(read, cellAt(read, 0, 0, 1));
  EXPECT_EQ(rightTop["borders"].toObject()["right"].toArray(), (QJsonArray{2, 30}));
  EXPECT_EQ(rightTop["borders"].toObject()["top"].toArray(), (QJsonArray{1, 12}));
  const QJsonArray corner = cellAt(read, 0, 1, 0);
  ASSERT_FALSE(corner.isEmpty());
  EXPECT_EQ(corner[2].toString(), "blank");
  EXPECT_EQ(xfOf(read, corner)["borders"].toObject()["left"].toArray(), (QJsonArray{2, 30}));
  EXPECT_EQ(xfOf(read, corner)["borders"].toObject()["bottom"].toArray(), (QJsonArray{2, 30}));
  const QJsonArray number = cellAt(read, 0, 1, 1);
  EXPECT_EQ(number[3].toDouble(), 5.0) << "a border keeps the value";
  EXPECT_EQ(xfOf(read, number)["borders"].toObject()["right"].toArray(), (QJsonArray{2, 30}));
  EXPECT_EQ(xfOf(read, number)["borders"].toObject()["bottom"].toArray(), (QJsonArray{2, 30}));
}

TEST_F(XlsWriter, MergedRangesAndColumnWidths) {
  XlsWorkbook book;
  tdw::XlsSheet& sheet = book.addSheet("Merged");
  sheet.setDefaultColumnWidth(8);
  ASSERT_TRUE(sheet.setColumnWidth(0, 6400));
  ASSERT_TRUE(sheet.setColumnWidth(3, 3840));
  ASSERT_TRUE(sheet.setColumnWidth(6, 3840));
  EXPECT_FALSE(sheet.setColumnWidth(256, 100));
  sheet.setText(0, 0, "Title over seven columns");
  ASSERT_TRUE(sheet.merge(0, 0, 0, 6));
  ASSERT_TRUE(sheet.merge(1, 0, 1, 6));
  ASSERT_TRUE(sheet.merge(3, 2, 5, 3));
  EXPECT_FALSE(sheet.merge(0, 3, 2, 4)) << "overlaps the first";
  EXPECT_FALSE(sheet.merge(4, 4, 4, 4)) << "a single cell";
  EXPECT_FALSE(sheet.merge(2, 2, 1, 1)) << "reversed";
  EXPECT_FALSE(sheet.merge(0, 250, 0, 256)) << "outside";
  tdw::XlsSheet& many = book.addSheet("Many merges");
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(many.merge(i, 0, i, 1));  // more than one record holds

  const QJsonObject read = saveAndRead(book);
  const QJsonObject info = sheetInfo(read, 0);
  QJsonArray merged = info["merged"].toArray();
  EXPECT_EQ(merged, (QJsonArray{QJsonArray{0, 1, 0, 7}, QJsonArray{1, 2, 0, 7}, QJsonArray{3, 6, 2, 4}}));
  EXPECT_EQ(info["defcolwidth"].toInt(), 8);
  const QJsonObject widths = info["colwidths"].toObject();
  EXPECT_EQ(widths["0"].toInt(), 6400);
  EXPECT_EQ(widths["3"].toInt(), 3840);
  EXPECT_EQ(widths["6"].toInt(), 3840);
  EXPECT_FALSE(widths.contains("1"));
  const QJsonArray manyMerged = sheetInfo(read, 1)["merged"].toArray();
  ASSERT_EQ(manyMerged.size(), 1500);
  EXPECT_EQ(manyMerged[1499].toArray(), (QJsonArray{1499, 1500, 0, 2}));
}

TEST_F(XlsWriter, CellsOutsideTheSheetAreRefused) {
  XlsWorkbook edges;
  tdw::XlsSheet& sheet = edges.addSheet("Edges");
  EXPECT_TRUE(sheet.setNumber(65535, 255, 1));
  EXPECT_FALSE(sheet.setNumber(65536, 0, 1));
  EXPECT_FALSE(sheet.setText(0, 256, "x"));
  EXPECT_FALSE(sheet.setBlank(-1, 0));
  EXPECT_FALSE(sheet.addBorder(0, -1, XlsSide::Left, XlsLine::Medium, 30));

  XlsWorkbook book;
  book.addSheet("Long").setText(0, 0, QString(40000, u'x'));  // cut to the longest text a cell holds
  const QJsonObject read = saveAndRead(book);
  EXPECT_EQ(cellAt(read, 0, 0, 0)[3].toString().size(), 32767);
}

// Streams under 4096 bytes live in the compound file's mini stream, larger ones in sectors of their
// own; a big file needs FAT sectors beyond the 109 the header lists, and texts that overflow one
// record of the shared string table continue in further records, some of them mid-string.
TEST_F(XlsWriter, SmallAndLargeFilesAtTheCompoundFilesLimits) {
  struct Case {
    const char* name;
    int rows;
    int columns;
    int textEvery;  // every n-th cell is a text (0: none)
  } cases[] = {
      {"tiny.xls", 1, 1, 0},         // mini stream
      {"around4k.xls", 40, 4, 2},    // around the cut-off
      {"month.xls", 9000, 5, 5},     // a month of a vessel's track
      {"huge.xls", 65536, 12, 3},    // past the header's FAT list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XlsWorkbook book;
    tdw::XlsSheet& sheet = book.addSheet("Data");
    double sum = 0;
    int texts = 0;
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.columns; ++col) {
        const int n = r * c.columns + col;
        if (c.textEvery > 0 && n % c.textEvery == 0) {
          // Mostly unique texts, some outside one byte a character.
          sheet.setText(r, col, n % 7 == 0 ? QStringLiteral("Ü%1 – row").arg(r) : QStringLiteral("row %1 col %2").arg(r).arg(col));
          ++texts;
        } else {
          const double v = (n % 2 == 0) ? n : n + 0.5;
          sheet.setNumber(r, col, v);
          sum += v;
        }
      }
    }
    // The file is written once, and the bytes given are the bytes saved.
    const std::string bytes = book.bytes();
    const int sample = c.rows > 1000 ? 997 : 1;
    const QJsonObject read = saveAndRead(book, c.name, sample);
    EXPECT_EQ(fs::file_size(path(c.name)), bytes.size());
    EXPECT_EQ(bytes.size() % 512, 0u);
    if (std::string(c.name) == "huge.xls") {
      EXPECT_GT(bytes.size(), 109u * 128u * 512u);
    }
    const QJsonObject info = sheetInfo(read, 0);
    EXPECT_EQ(info["nrows"].toInt(), c.rows);
    EXPECT_EQ(info["texts"].toInt(), texts);
    EXPECT_EQ(info["numbers"].toInt(), c.rows * c.columns - texts);
    EXPECT_DOUBLE_EQ(info["sum"].toDouble(), sum);
    const QJsonArray last = cellAt(read, 0, c.rows - 1, c.columns - 1);
    ASSERT_FALSE(last.isEmpty());

    std::vector<tdw::test::FreexlSheet> fx = readFreexl(c.name);
    ASSERT_EQ(fx.size(), 1u);
    ASSERT_EQ(fx[0].rows, static_cast<unsigned>(c.rows));
    double fxSum = 0;
    int fxTexts = 0;
    for (const auto& row : fx[0].cells) {
      for (const auto& cell : row) {
        if (cell.type == FREEXL_CELL_INT) fxSum += static_cast<double>(cell.integer);
        if (cell.type == FREEXL_CELL_DOUBLE) fxSum += cell.real;
        if (cell.type == FREEXL_CELL_SST_TEXT || cell.type == FREEXL_CELL_TEXT) ++fxTexts;
      }
    }
    EXPECT_DOUBLE_EQ(fxSum, sum);
    EXPECT_EQ(fxTexts, texts);
    if (c.textEvery > 0) {
      const int r = c.rows - 1;
      const int n = r * c.columns;  // column 0 of the last row is a text when n % textEvery == 0
      if (n % c.textEvery == 0) {
        const QString want = n % 7 == 0 ? QStringLiteral("Ü%1 – row").arg(r) : QStringLiteral("row %1 col 0").arg(r);
        EXPECT_EQ(QString::fromStdString(fx[0].cells[r][0].text), want);
      }
    }
  }
}

TEST_F(XlsWriter, AFailedSaveLeavesNoFileUnderTheName) {
  XlsWorkbook book;
  book.addSheet("S").setText(0, 0, "x");
  std::string error;
  EXPECT_FALSE(book.save(path("no/such/folder/out.xls"), &error));
  EXPECT_FALSE(error.empty());

  // A folder in the target's place cannot be replaced: it stays, and nothing is left beside it.
  fs::create_directory(path("taken.xls"));
  error.clear();
  EXPECT_FALSE(book.save(path("taken.xls"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(path("taken.xls")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path().toStdString()), {}), 1);
}

TEST_F(XlsWriter, AWorkbookWithoutSheetsStillOpens) {
  XlsWorkbook book;
  const QJsonObject read = saveAndRead(book);
  ASSERT_EQ(read["sheets"].toArray().size(), 1);
  EXPECT_EQ(sheetInfo(read, 0)["name"].toString(), "Sheet");
}

}  // namespace
