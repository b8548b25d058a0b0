// Vessel tracks and route lines on the chart: requested from the information script, drawn on
// trackLayer or exported, with the hint of the track point under the cursor and the remaining
// length of a shown route.
//
// Everything here runs on the UI thread. The queries are synchronous: they show the hourglass
// cursor and let pending events run, so a request may be entered again from an event; a track
// that another request made meanwhile wins, and no vessel pointer is kept across a query.
#pragma once

#include "chart/trackdata.h"
#include "platform/cad/cad.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVessel;
class QWidget;

// One tracked vessel: the kit polyline of the last drawn part of its track (0 when nothing is
// drawn, as after an export) and its points, oldest first.
struct tracked_ship_t {
  CadHandle polyline = 0;
  std::vector<TTrackPoint> points;
};

// Every track shown or exported since the last ClearTracks, by MMSI.
extern std::map<std::uint32_t, tracked_ship_t> trackedShips;
// Index into TrackColors of the next track drawn.
extern std::uint16_t trackColorIndex;
inline constexpr int TrackColors[5] = {65, 66, 67, 68, 69};
inline constexpr int kTrackGapColor = 70;
inline constexpr int kRouteColor = 61;
// The image place at the track point under the cursor, and that point's index in its track.
extern CadHandle trackPointMarker;
extern std::int32_t trackHintIndex;
// The first part of the shown route line (0 when none), the route's remaining length in metres (-1
// while no route is shown) and the length of its first leg.
extern CadHandle RouteLine;
extern double routeDistance;
extern double routeFirstLeg;
// Hint of the track point under the cursor (GetTrackHint).
extern QString trackHintText;

// The ticked entry of the main window's track menu; "3 Days" at start.
extern TTrackPeriod trackPeriod;

// Export modes of RequestTrack.
inline constexpr int TrackExportDraw = 0;
inline constexpr int TrackExportExcel = 1;
inline constexpr int TrackExportKml = 2;

// Requests and builds one track: mode 0 draws it, 1 writes an Excel workbook and 2 a KML document
// to tdw::track::ExportFile() ("tl.tmp"), which is deleted first. Outside history mode callers pass
// start time 0 and the vessel must be in the store; in history mode (trackHistoryMode) they pass
// historyTime and the track runs up to historyLat/historyLon. Nothing happens for a vessel already
// tracked. True when the track was drawn or the file written; false when nothing was requested, the
// request failed or fewer than two points remained (no file then).
bool RequestTrack(std::uint32_t mmsi, std::uint32_t startTime, int mode);
// What became of a track export onto a chosen file.
enum class TTrackExportResult {
  Exported,    // the file holds the track
  NoTrack,     // nothing was written: the request failed or the track has fewer than two points
  MoveFailed,  // the track was written but could not be moved onto the file (errorText says why)
};
// Exports a track (mode TrackExportExcel or TrackExportKml) onto `target`, replacing what is there:
// RequestTrack writes ExportFile() afresh and only then is it moved onto the target, so a file left
// by an earlier export never passes for this one. The target is untouched unless Exported.
TTrackExportResult ExportTrack(std::uint32_t mmsi, std::uint32_t startTime, int mode,
                               const std::filesystem::path& target, std::string* errorText = nullptr);
// The file a track export goes to, as the user chose it in the save dialog.
struct TTrackExportTarget {
  std::filesystem::path file;
  int mode = TrackExportExcel;  // by the chosen filter: TrackExportExcel or TrackExportKml
};
// The save dialog of a track export (Excel first, then KML; overwriting asks first) proposing
// `fileName`; nothing when cancelled. A name ending in ".xls" chosen under the KML filter gets ".kml".
std::optional<TTrackExportTarget> AskTrackExportFile(QWidget* owner, const QString& fileName);
// Tells the user why an export did not happen: no track, or the system's reason the move failed.
void ReportTrackExport(QWidget* owner, TTrackExportResult result, const std::string& errorText);
// Decodes, filters and draws or exports a track reply (called by RequestTrack; tests call it with
// a reply of their own). `vessel` is the vessel's state before the request, null in history mode.
bool BuildTrack(const CVessel* vessel, std::uint32_t referenceTime, std::string_view reply, int mode,
                std::uint32_t mmsi);
bool TrackTooOld(std::uint32_t referenceTime, std::uint32_t pointTime);

// Extends a shown track with a new position of its vessel (at most 10000 vertices are kept) and
// keeps the route line and its remaining length up to date.
void AppendTrackPoint(std::uint32_t mmsi, double x, double y);
// Finds a drawn track point within a square of 2 x tolerance around a chart point; places the
// marker there and builds its hint. False, and marker and hint unchanged, when there is none.
bool TrackPointHitTest(double x, double y, double tolerance);
QString GetTrackHint();
// Requests a route (degrees) and draws it; a reply that is not a route of at least two points
// changes nothing. Returns whether a route was drawn.
bool RequestRoute(double lat1, double lon1, double lat2, double lon2);
// Draws a route from its points (latitude, longitude), as RequestRoute does with the reply.
bool DrawRoute(const std::vector<std::pair<double, double>>& points);
// Erases every track and the route line. Runs on every chart load too: track points are chart
// coordinates of the chart they were made for.
void ClearTracks();
bool TracksShown();
