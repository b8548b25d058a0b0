/*
 * Builds the file name offered for the port-call export and fills one workbook sheet from a
 * PortHistoryReport, using the shared report layout helpers. Headers are padded to four captions,
 * and port-call rows are written from sheet row 3 until the rows run out or the sheet's row limit
 * is reached.
 */
#include "tools/shipinfoexport.h"

#include "platform/codepage.h"
#include "platform/textformat.h"
#include "tools/reportbook.h"

namespace tdw {

QString PortHistoryFileName(const QString& vesselName, const QDateTime& today) {
  // Bytes above 127 are replaced too, since the signed comparisons keep only ASCII letters, digits
  // and "_".
  std::string bytes = qstringToCp1252(vesselName);
  for (char& b : bytes) {
    const bool keep = b == '_' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (!keep) b = '_';
  }
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())) + QStringLiteral("-history") +
         FormatDateTime(QStringLiteral("-yyymmdd"), today) + QStringLiteral(".xls");
}

void FillPortHistoryWorkbook(XlsWorkbook& book, const PortHistoryReport& report) {
  const ReportStyles styles = PrepareReportBook(book);
  XlsSheet& sheet = book.addSheet(report.caption);
  QStringList headers = report.headers;
  while (headers.size() < 4) headers << QString();
  WriteReportHead(sheet, styles, report.caption + QStringLiteral(" - ") + report.vesselName,
                  ReportLine(report.generated), headers.mid(0, 4), {6400, 7680, 7680, 11520});
  int row = 3;
  for (const QStringList& r : report.rows) {
    // Rows past the sheet's limit are dropped silently.
    if (row >= XlsSheet::MaxRows) break;
    // Short rows leave their trailing cells empty, and cells after the fourth are ignored.
    for (int c = 0; c < 4 && c < r.size(); ++c) sheet.setText(row, c, r[c]);
    ++row;
  }
  // row - 1 is the last sheet row written, or 2 when the report has no rows.
  FrameReport(sheet, row - 1, 3);
}

}  // namespace tdw
