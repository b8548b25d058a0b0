#include "support/xlsreaders.h"
#include "support/eventwait.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include <freexl.h>

namespace tdw::test {

QJsonObject readWithXlrd(const std::filesystem::path& file, int sample) {
  QProcess python;
  QStringList args{QStringLiteral(TDW_SOURCE_DIR "/tests/support/xls_dump.py"), QString::fromStdString(file.string())};
  if (sample > 1) args << QStringLiteral("--sample") << QString::number(sample);
  // Debian's interpreter, which has Debian's xlrd, whatever else the path offers first.
  python.start(QStringLiteral("/usr/bin/python3"), args);
  if (!python.waitForFinished(tdw::test::scaledMs(240000))) {
    python.kill();
    python.waitForFinished();
    return QJsonObject{{"error", "xlrd did not finish"}};
  }
  const QByteArray out = python.readAllStandardOutput();
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(out, &parseError);
  if (python.exitCode() != 0 || !doc.isObject()) {
    return QJsonObject{{"error", QString::fromUtf8(python.readAllStandardError() + out.left(2000))}};
  }
  return doc.object();
}

bool readWithFreexl(const std::filesystem::path& file, std::vector<FreexlSheet>& sheets, std::string& error) {
  sheets.clear();
  const void* handle = nullptr;
  const auto fail = [&](const char* what, int rc) {
    error = std::string(what) + " failed with " + std::to_string(rc);
    if (handle != nullptr) freexl_close(handle);
    return false;
  };
  int rc = freexl_open(file.c_str(), &handle);
  if (rc != FREEXL_OK) return fail("freexl_open", rc);
  unsigned count = 0;
  rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
  if (rc != FREEXL_OK) return fail("sheet count", rc);
  for (unsigned s = 0; s < count; ++s) {
    FreexlSheet sheet;
    const char* name = nullptr;
    rc = freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name);
    if (rc != FREEXL_OK) return fail("worksheet name", rc);
    sheet.name = name != nullptr ? name : "";
    rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(s));
    if (rc != FREEXL_OK) return fail("select worksheet", rc);
    unsigned rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) return fail("dimensions", rc);
    sheet.rows = rows;
    sheet.columns = columns;
    sheet.cells.resize(rows);
    for (unsigned r = 0; r < rows; ++r) {
      sheet.cells[r].resize(columns);
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value{};
        rc = freexl_get_cell_value(handle, r, c, &value);
        if (rc != FREEXL_OK) return fail("cell value", rc);
        FreexlCell& cell = sheet.cells[r][c];
        cell.type = value.type;
        switch (value.type) {
          case FREEXL_CELL_INT:
            cell.integer = value.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.real = value.value.double_value;
            break;
          case FREEXL_CELL_NULL:
            break;
          default:
            if (value.value.text_value != nullptr) cell.text = value.value.text_value;
        }
      }
    }
    sheets.push_back(std::move(sheet));
  }
  freexl_close(handle);
  return true;
}

}  // namespace tdw::test
