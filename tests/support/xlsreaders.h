// Independent readers of .xls workbooks for tests: Python's xlrd (with formatting info, through
// tests/support/xls_dump.py) and libfreexl. Neither shares code with the program's writer.
#pragma once

#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

namespace tdw::test {

// xlrd's view of the workbook as the JSON object that xls_dump.py prints: "sheets" (name, cells as
// [row, column, kind, value, xf], merged ranges as [row1, row2 + 1, col1, col2 + 1], widths), "xfs"
// (font, format, alignment, fill, borders of every format a listed cell uses), "palette", and
// "warnings" (xlrd's complaints, empty for a sound file). "error" holds xlrd's refusal. With
// `sample` above 1 only every sample-th row's cells are listed.
QJsonObject readWithXlrd(const std::filesystem::path& file, int sample = 1);

struct FreexlCell {
  int type = 0;  // FREEXL_CELL_*
  long long integer = 0;
  double real = 0;
  std::string text;  // UTF-8
};
struct FreexlSheet {
  std::string name;
  unsigned rows = 0;
  unsigned columns = 0;
  std::vector<std::vector<FreexlCell>> cells;  // [row][column]
};
// freexl's view: every sheet with its name and the values of all its cells. False with `error`
// when freexl refuses the file.
bool readWithFreexl(const std::filesystem::path& file, std::vector<FreexlSheet>& sheets, std::string& error);

}  // namespace tdw::test
