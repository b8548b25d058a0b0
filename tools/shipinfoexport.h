// The port-call workbook of the ship particulars window: its proposed file name and its sheet.
// Plain functions over texts the window hands in; they read no settings.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace tdw {

class XlsWorkbook;

// The vessel's name as 8-bit code-page bytes with every byte but "_", "A" to "Z", "a" to "z" and "0"
// to "9" made "_" (so a letter the code page lacks gives one "_"), then "-history", "-" with the date
// (four-digit year, month, day) and ".xls".
QString PortHistoryFileName(const QString& vesselName, const QDateTime& today);

struct PortHistoryReport {
  QString caption;       // the port-call group's caption: the sheet's name and the start of the title
  QString vesselName;
  QString generated;     // the time text of the report line
  QStringList headers;   // the four column captions of the list
  std::vector<QStringList> rows;  // port, enter, exit, destination
};

// One sheet in the look of the tool windows' reports (tools/reportbook.h): the title "<caption> -
// <vessel>", the report line, the headers and a row for each port call, framed.
void FillPortHistoryWorkbook(XlsWorkbook& book, const PortHistoryReport& report);

}  // namespace tdw
