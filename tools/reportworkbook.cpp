/*
 * Sets up the palette colour and cell styles of the tool windows' Excel reports, and writes the
 * heading rows and the frame of a report sheet. PrepareReportWorkbook must come first, since it
 * gives the styles that WriteReportHeading uses and sets the colour that the frame uses.
 * DrawReportFrame goes last, after the data rows are written.
 */
#include "tools/reportworkbook.h"

namespace tdw {

TReportStyles PrepareReportWorkbook(XlsWorkbook& book) {
  book.setPaletteColor(ReportColor, 119, 119, 170);
  TReportStyles s;
  s.title.font.weight = 800;
  s.title.font.color = XlsColor::White;
  s.title.align = XlsAlign::Centre;
  s.title.fill = ReportColor;
  // The header starts as a copy of the title, so it keeps the white font, centring and fill, and
  // only its weight drops from 800 to 700.
  s.header = s.title;
  s.header.font.weight = 700;
  s.report.font.italic = true;
  s.report.font.height = 160;
  s.report.align = XlsAlign::Right;
  return s;
}

void WriteReportHeading(XlsSheet& sheet, const TReportStyles& styles, const QString& title, const QString& report,
                        const QStringList& captions) {
  const int last = static_cast<int>(captions.size()) - 1;
  sheet.setText(0, 0, title, styles.title);
  sheet.setText(1, 0, report, styles.report);
  // With one caption there is no merge, since a range from column 0 to 0 is a single cell. With no
  // captions, last is -1 and neither merges nor captions are written.
  if (last > 0) {
    sheet.merge(0, 0, 0, last);
    sheet.merge(1, 0, 1, last);
  }
  for (int c = 0; c <= last; ++c) sheet.setText(2, c, captions[c], styles.header);
}

void DrawReportFrame(XlsSheet& sheet, int columns, int dataRows) {
  // The three heading rows come first, so with 5 data rows the frame ends at row 7.
  const int lastRow = dataRows + 2;
  const int lastColumn = columns - 1;
  for (int r = 0; r <= lastRow; ++r) {
    sheet.addBorder(r, 0, XlsSide::Left, XlsLine::Medium, ReportColor);
    sheet.addBorder(r, lastColumn, XlsSide::Right, XlsLine::Medium, ReportColor);
  }
  for (int c = 0; c <= lastColumn; ++c) sheet.addBorder(lastRow, c, XlsSide::Bottom, XlsLine::Medium, ReportColor);
}

}  // namespace tdw
