// The look that the tool windows' Excel reports share: palette colour 30 (119, 119, 170), a merged title
// row in white bold on that colour, a merged report line in small italics, a header row like the title
// and a medium frame in colour 30 around the whole table. The caller fills the data rows and the column
// widths; the frame is drawn last, over the cells already written.
#pragma once

#include "platform/xlswriter.h"

#include <QString>
#include <QStringList>

namespace tdw {

inline constexpr int ReportColor = 30;

struct TReportStyles {
  XlsStyle title;
  XlsStyle report;
  XlsStyle header;
};

// Sets the report colour in the workbook's palette and gives the three looks.
TReportStyles PrepareReportWorkbook(XlsWorkbook& book);

// Row 0: the title across columns 0 to captions.size() - 1; row 1: the report line across the same
// columns; row 2: one caption a column.
void WriteReportHeading(XlsSheet& sheet, const TReportStyles& styles, const QString& title, const QString& report,
                        const QStringList& captions);

// The frame of a table of `dataRows` rows under the heading, `columns` wide: the left side of the first
// column and the right side of the last from row 0 to the last row, and the bottom of the last row.
void DrawReportFrame(XlsSheet& sheet, int columns, int dataRows);

}  // namespace tdw
