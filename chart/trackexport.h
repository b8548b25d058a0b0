// The two track exports: an Excel workbook of one sheet "Timeline" and a KML 2.2 document with the
// track as one line. Both take rows that the caller has already turned into texts and degrees, so
// that they read no settings; both write through a temporary file renamed into place.
#pragma once

#include "chart/trackdata.h"

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace tdw {
class XlsWorkbook;
}

namespace tdw::track {

// The file through which every track export passes: "tl.tmp" in the program folder. The track
// request (RequestTrack with an export mode) deletes it first and writes it when the track has at
// least two points; the window that asked for the export then moves it onto the file the user chose.
std::filesystem::path ExportFile();

// The save dialog's filter of every track export: filter 1 Excel, filter 2 KML.
inline constexpr const char* kTrackExportFilter =
    "Microsoft Excel - Spreadsheet (*.xls)|*.xls|Keyhole Markup Language (*.kml)|*.kml";

// The file name that the main window's track export proposes: the vessel's name, "-" and the date
// (four-digit year, month, day), made a plain file name (the name comes from the server, so it must
// never choose the folder).
QString TimelineFileName(const QString& vesselName, const QDateTime& today);
// The file name that the particulars window's track export proposes: the name, the time of the last
// report as "-" with year, month, day, hour and minute, "UTC" when `utc`, and ".xls"; made a plain
// file name the same way.
QString ReportTrackFileName(const QString& vesselName, const QDateTime& reportTime, bool utc);

// One exported point.
struct TExportRow {
  QString time;       // "ddd mmm dd yyyy hh:nn" (+ " UTC")
  QString latText;    // in the coordinate format of the settings
  QString lonText;
  double lat = 0;     // degrees
  double lon = 0;
  std::uint16_t course = kCourseNotAvailable;  // 0.1 degree
  std::uint16_t speed = kSpeedNotAvailable;    // 0.1 knot
};

// The points an export writes, newest first: every point whose time is not 0, less the oldest one
// in history mode.
std::vector<TTrackPoint> ExportedPoints(const std::vector<TTrackPoint>& points, bool historyMode);

// Sheet "Timeline": the header row "Time", "Latitude", "Longitude", "Course", "Speed" (Arial bold,
// centred), then one row a point; course and speed as numbers in tenths ("0.0"), empty when not
// available.
void FillTrackWorkbook(tdw::XlsWorkbook& book, const std::vector<TExportRow>& rows);

// The KML document, lines ending in CR LF; coordinates with six decimals and "." whatever the locale.
// `generated` is the time text of the description.
std::string KmlDocument(const std::vector<TExportRow>& rows, const QString& generated);

}  // namespace tdw::track
