/*
 * Draws, exports and hit-tests vessel tracks and the server route on the chart's track layer,
 * keeping its state in file globals. RequestTrack copies the vessel, asks the server and hands the
 * reply to BuildTrack. BuildTrack fills an entry of trackedShips and then either draws the track
 * or writes the export file that ExportTrack moves to the user's file. While an entry exists, its
 * MMSI is refused; ClearTracks erases the layer and resets each global. AppendTrackPoint extends a
 * drawn track with a live position and trims the route that DrawRoute made, keeping routeDistance
 * in step.
 */
#include "chart/tracks.h"

#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/trackexport.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "core/translator.h"
#include "platform/atomicfile.h"
#include "platform/dialogs.h"
#include "platform/filemove.h"
#include "platform/gcctime.h"
#include "platform/textformat.h"
#include "platform/xlswriter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

// Holds one entry per MMSI made by BuildTrack; polyline is 0 when the track was exported rather
// than drawn.
std::map<std::uint32_t, tracked_ship_t> trackedShips;
// Index into TrackColors for the next drawn track; it is advanced after each draw and reset in
// BuildTrack.
std::uint16_t trackColorIndex = 0;
CadHandle trackPointMarker = 0;
std::int32_t trackHintIndex = -1;
CadHandle RouteLine = 0;
// The sum of the route's legs from the current first vertex; -1 when no route was drawn since
// ClearTracks.
double routeDistance = -1;
// The leg from vertex 0 to vertex 1, already counted in routeDistance, so AppendTrackPoint can
// swap it for the new one.
double routeFirstLeg = 0;
QString trackHintText;
TTrackPeriod trackPeriod = TTrackPeriod::Days3;

namespace {

constexpr int kMaxTrackVertices = 10000;
constexpr int kMaxRoutePoints = 10000;
// Consecutive points more than two hours apart are joined by a dashed gap line instead of the
// track line.
constexpr std::uint32_t kGapSeconds = 7200;
// The meridian used for crossings is the segment from -85.05 to 85.05 latitude.
constexpr double kMeridianLat = 85.05;

// The hourglass while a query runs, and pending events let through before and after, on every way out.
class QueryCursor {
 public:
  // The wait cursor is set only where a GUI application exists; under a bare QCoreApplication,
  // events are only processed.
  QueryCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      cursor_ = true;
    }
    QCoreApplication::processEvents();
  }
  ~QueryCursor() {
    if (cursor_) QGuiApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();
  }
  QueryCursor(const QueryCursor&) = delete;
  QueryCursor& operator=(const QueryCursor&) = delete;

 private:
  bool cursor_ = false;
};

// This always gives a value; BuildPoints still drops positions whose chart values don't fit an
// int32.
std::optional<std::pair<double, double>> chartOf(double lat, double lon) {
  return std::make_pair(LonToX(lon, 0), LatToY(lat, 0));
}
std::pair<double, double> degreesOf(double x, double y) { return {YToLat(y, 0), XToLon(x, 0)}; }

QString timeText(std::uint32_t unixTime, const char* pattern) {
  QString text = tdw::FormatDateTime(QString::fromLatin1(pattern), UnixToDateTime(unixTime, settings.utcTime));
  if (settings.utcTime) text += QStringLiteral(" UTC");
  return text;
}

double plainDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

double vertexDistance(CadHandle pline, int a, int b) {
  double ax = 0, ay = 0, bx = 0, by = 0, z = 0;
  CadPlineGetVer(pline, a, &ax, &ay, &z);
  CadPlineGetVer(pline, b, &bx, &by, &z);
  const auto [lat1, lon1] = degreesOf(ax, ay);
  const auto [lat2, lon2] = degreesOf(bx, by);
  return GreatCircleDistance(lat1, lon1, lat2, lon2);
}

// Half the world's width in chart units: a step wider than this crosses the date line.
double halfWorld() {
  const double h = LonToX(180, 0);
  return tileMode ? h / 2 : h;
}

void addLine(double x1, double y1, double x2, double y2, int color) {
  const CadHandle line = CadAddLine(cadDrawing, x1, y1, x2, y2);
  CadEntityPutColor(line, color);
}

// Ends the current part: it adds a polyline in the colour and clears the vertex list so the next
// part starts empty.
CadHandle closePart(int color) {
  const CadHandle pline = CadAddPolyline(cadDrawing, 0, 0);
  CadEntityPutColor(pline, color);
  CadClearVertices(cadDrawing);
  return pline;
}

// The meridian latitude where the line from (lon2, lat2) towards (lon1 + 2m, lat1) meets m = +-180.
std::optional<double> meridianCrossing(double lon1, double lat1, double lon2, double lat2, double m) {
  // Example with m 180: lon2 179 and lat2 10, with lon1 -179 shifted to 181 and lat1 12, give a
  // line that meets longitude 180 at latitude 11.
  double x = 0, y = 0;
  if (!tdw::track::SegmentIntersection(lon2, lat2, lon1 + 2 * m, lat1, m, kMeridianLat, m, -kMeridianLat, x, y)) {
    return std::nullopt;
  }
  return y;
}

void drawTrack(tracked_ship_t& ship) {
  const int color = TrackColors[trackColorIndex];
  CadClearVertices(cadDrawing);
  const double h = halfWorld();
  const std::vector<TTrackPoint>& pts = ship.points;
  for (std::size_t j = 0; j < pts.size(); ++j) {
    const TTrackPoint& p = pts[j];
    if (j > 0) {
      const TTrackPoint& q = pts[j - 1];
      // A step is split when the times differ by more than kGapSeconds or the x values by more
      // than half the world.
      const bool gap = std::llabs(static_cast<long long>(p.time) - static_cast<long long>(q.time)) > kGapSeconds;
      const bool wrap = std::fabs(static_cast<double>(p.x) - q.x) > h;
      if (gap || wrap) {
        closePart(color);
        // At the date line, p's side runs to the edge at m and q's side runs from the opposite
        // edge; with a gap, both lines are dashed in the gap colour. When no crossing is found,
        // nothing joins the points.
        if (wrap) {
          const auto [lat1, lon1] = degreesOf(q.x, q.y);
          const auto [lat2, lon2] = degreesOf(p.x, p.y);
          const double m = lon2 >= 0 ? 180 : -180;
          if (const auto phi = meridianCrossing(lon1, lat1, lon2, lat2, m)) {
            if (gap) CadSetCurLinetype(cadDrawing, trackDashLinetype);
            const double yPhi = LatToY(*phi, 0);
            addLine(p.x, p.y, LonToX(m, 0), yPhi, gap ? kTrackGapColor : color);
            addLine(LonToX(-m, 0), yPhi, q.x, q.y, gap ? kTrackGapColor : color);
            // The linetype is put back to solid so later parts and lines aren't dashed.
            CadSetCurLinetype(cadDrawing, solidLinetype);
          }
        } else {
          // A gap alone gets one dashed line between the points, outside any polyline.
          CadSetCurLinetype(cadDrawing, trackDashLinetype);
          addLine(p.x, p.y, q.x, q.y, kTrackGapColor);
          CadSetCurLinetype(cadDrawing, solidLinetype);
        }
      }
    }
    CadAddVertex(cadDrawing, p.x, p.y);
    // Each point gets its arrow or dot mark, whether or not a part was split before it.
    CadAddImagePlace(cadDrawing, tdw::track::MarkId(p), p.x, p.y);
  }
  // Only the last part is kept in ship.polyline, and that part is the one AppendTrackPoint
  // extends.
  ship.polyline = closePart(color);
}

bool writeExport(const std::vector<TTrackPoint>& points, int mode) {
  std::vector<tdw::track::TExportRow> rows;
  // Rows come newest first; CGeoPoint turns each chart position back into degrees and into text in
  // the settings' format.
  for (const TTrackPoint& p : tdw::track::ExportedPoints(points, trackHistoryMode)) {
    CGeoPoint g;
    g.SetX(p.x);
    g.SetY(p.y);
    tdw::track::TExportRow r;
    r.time = timeText(p.time, "ddd mmm dd yyyy hh:nn");
    r.latText = g.LatText(settings.coordinates);
    r.lonText = g.LonText(settings.coordinates);
    r.lat = g.GetLat();
    r.lon = g.GetLon();
    r.course = p.course;
    r.speed = p.speed;
    rows.push_back(std::move(r));
  }
  const std::filesystem::path file = tdw::track::ExportFile();
  // Any mode other than Excel writes KML; BuildTrack calls this only with the two export modes.
  if (mode == TrackExportExcel) {
    tdw::XlsWorkbook book;
    tdw::track::FillTrackWorkbook(book, rows);
    return book.save(file);
  }
  const QString now = timeText(static_cast<std::uint32_t>(tdw::gcc_time()), "ddd mmm dd yyyy hh:nn");
  return tdw::writeFileAtomic(file, tdw::track::KmlDocument(rows, now));
}

// Posts one query of the information script (`query` is owned); the reply as received.
bool askServer(int kind, cJSON* query, std::string& reply) {
  ServerRequest r = InfoScriptRequest(kind, query);
  // On failure, reply is left as it was.
  if (!ServerQuery(r)) return false;
  reply = std::move(r.output);
  return true;
}

}  // namespace

bool TrackTooOld(std::uint32_t referenceTime, std::uint32_t pointTime) {
  return tdw::track::TooOld(trackHistoryMode, trackPeriod, referenceTime, pointTime);
}

bool RequestTrack(std::uint32_t mmsi, std::uint32_t startTime, int mode) {
  // A vessel with an entry is refused until ClearTracks, even when its track was only exported or
  // had too few points.
  if (trackedShips.count(mmsi) != 0) return false;
  if (mode != TrackExportDraw) {
    // A file left by an earlier export must never pass for this one.
    std::error_code ec;
    std::filesystem::remove(tdw::track::ExportFile(), ec);
  }
  const QueryCursor cursor;
  const bool history = trackHistoryMode;
  // History mode always asks 14 days and takes startTime as the reference time; otherwise the
  // period's days and the vessel's report time are used.
  const int days = history ? 14 : TrackPeriodDays(trackPeriod);
  // The vessel's state as it is now: the store may change while the query lets events run.
  std::optional<CVessel> vessel;
  // Outside history mode, the vessel must be in the store, or nothing is asked.
  if (!history) {
    const CVessel* v = vessels ? vessels->Find(mmsi) : nullptr;
    if (!v) return false;
    vessel = *v;
  }
  cJSON* query = cJSON_CreateObject();
  cJSON_AddNumberToObject(query, "MMSI", mmsi);
  cJSON_AddNumberToObject(query, "track_days", days);
  cJSON_AddNumberToObject(query, "start_time", startTime);
  std::string reply;
  if (!askServer(rkTrack, query, reply)) return false;
  // The cursor and the query let events run, so another request may have made the entry in
  // between.
  if (trackedShips.count(mmsi) != 0) return false;  // another request made it meanwhile
  return BuildTrack(vessel ? &*vessel : nullptr, history ? startTime : vessel->reportTime, reply, mode, mmsi);
}

TTrackExportResult ExportTrack(std::uint32_t mmsi, std::uint32_t startTime, int mode,
                               const std::filesystem::path& target, std::string* errorText) {
  // NoTrack covers each failure before the move: a wrong mode, a vessel already tracked or
  // missing, a failed query, fewer than two points, or a failed write.
  if (mode != TrackExportExcel && mode != TrackExportKml) return TTrackExportResult::NoTrack;
  if (!RequestTrack(mmsi, startTime, mode)) return TTrackExportResult::NoTrack;
  const std::filesystem::path file = tdw::track::ExportFile();
  if (!tdw::MoveFileReplace(file, target, errorText)) {
    std::error_code ec;
    std::filesystem::remove(file, ec);  // never left for a later export to pick up
    return TTrackExportResult::MoveFailed;
  }
  return TTrackExportResult::Exported;
}

std::optional<TTrackExportTarget> AskTrackExportFile(QWidget* owner, const QString& fileName) {
  tdw::FileDialogRequest request;
  request.owner = owner;
  request.fileName = fileName;
  request.filter = QString::fromLatin1(tdw::track::kTrackExportFilter);
  request.filterIndex = 1;
  request.defaultSuffix = QStringLiteral("xls");
  const std::optional<tdw::FileDialogResult> chosen = tdw::dialogs().saveFile(request);
  if (!chosen) return std::nullopt;
  TTrackExportTarget target;
  target.mode = chosen->filterIndex == 2 ? TrackExportKml : TrackExportExcel;
  QString name = chosen->fileName;
  // A KML choice whose name ends in .xls, such as one given the default suffix, becomes .kml:
  // ship.xls turns into ship.kml.
  if (target.mode == TrackExportKml && name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
    name.chop(4);
    name += QStringLiteral(".kml");
  }
  target.file = std::filesystem::path(name.toStdString());
  return target;
}

void ReportTrackExport(QWidget* owner, TTrackExportResult result, const std::string& errorText) {
  // Exported needs no message.
  if (result == TTrackExportResult::NoTrack) {
    tdw::dialogs().message(owner, tdw::MessageKind::Warning, translateText(QStringLiteral("eTrackExportNoTrack")));
  } else if (result == TTrackExportResult::MoveFailed) {
    tdw::dialogs().message(owner, tdw::MessageKind::Error, QString::fromStdString(errorText));
  }
}

bool BuildTrack(const CVessel* vessel, std::uint32_t referenceTime, std::string_view reply, int mode,
                std::uint32_t mmsi) {
  const bool history = trackHistoryMode;
  if (!history && vessel == nullptr) return false;
  // operator[] makes the entry before the points are known, and the entry stays whatever this
  // returns. A polyline drawn earlier for this MMSI is erased here.
  tracked_ship_t& ship = trackedShips[mmsi];
  if (ship.polyline != 0) CadEntityErase(ship.polyline);
  ship.polyline = 0;
  ship.points.clear();

  tdw::track::TBuildInput in;
  in.reply = reply;
  in.historyMode = history;
  in.referenceTime = referenceTime;
  in.period = trackPeriod;
  in.toChart = chartOf;
  in.toDegrees = degreesOf;
  if (!history) {
    in.vesselReportTime = vessel->reportTime;
    in.anchor.point.time = vessel->reportTime;
    in.anchor.point.x = static_cast<std::int32_t>(std::trunc(vessel->GetX()));
    in.anchor.point.y = static_cast<std::int32_t>(std::trunc(vessel->GetY()));
    // Course and speed are stored in tenths and truncated, with speed capped at 65535: 12.34 kn
    // gives 123.
    in.anchor.point.course = static_cast<std::uint16_t>(std::trunc(vessel->GetCourse() * 10));
    in.anchor.point.speed = static_cast<std::uint16_t>(std::min(65535.0, std::trunc(vessel->GetSpeed() * 10)));
    in.anchor.lat = vessel->GetLat();
    in.anchor.lon = vessel->GetLon();
  } else {
    // historyLat and historyLon are in 1/600000 degree like the records; the history anchor keeps
    // course and speed at 0.
    in.anchor.lat = historyLat / 600000.0;
    in.anchor.lon = historyLon / 600000.0;
    in.anchor.point.time = referenceTime;
    in.anchor.point.x = static_cast<std::int32_t>(std::trunc(LonToX(in.anchor.lon, 0)));
    in.anchor.point.y = static_cast<std::int32_t>(std::trunc(LatToY(in.anchor.lat, 0)));
  }
  ship.points = tdw::track::BuildPoints(in);
  // Only the anchor, or nothing at all, is no track: the function returns false without drawing or
  // writing.
  if (ship.points.size() < 2) return false;
  // An index past 4, or a single tracked vessel, starts again from colour 0.
  if (trackColorIndex > 4 || trackedShips.size() < 2) trackColorIndex = 0;

  // Exports return here, so the polyline stays 0 and the colour is not advanced.
  if (mode == TrackExportExcel || mode == TrackExportKml) return writeExport(ship.points, mode);
  if (!CadSetCurLayer(cadDrawing, trackLayer)) return false;
  drawTrack(ship);
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadUpdate(cadDrawing);
  ++trackColorIndex;
  return true;
}

void AppendTrackPoint(std::uint32_t mmsi, double x, double y) {
  const auto found = trackedShips.find(mmsi);
  if (found == trackedShips.end()) return;
  const CadHandle pline = found->second.polyline;
  if (pline != 0) {
    const int n = CadPlineGetNumVers(pline);
    // Only a drawn track with at least two vertices grows: a vertex is inserted at n - 1 and index
    // n gets the new position. Past kMaxTrackVertices, the oldest vertex is removed.
    if (n > 1 && CadPlineInsertVer(pline, n - 1)) {
      CadPlinePutVer(pline, n, x, y);
      if (n + 1 > kMaxTrackVertices) CadPlineDeleteVer(pline, 0);
    }
  }
  // The route part runs on any tracked vessel's update and needs a route of two vertices or more.
  if (RouteLine == 0 || CadPlineGetNumVers(RouteLine) < 2) return;

  // The old first leg comes out and the new one is added at the end. Example: with legs 10 and 20
  // the total is 30; if nothing is passed and the vessel is now 8 from vertex 1, the total becomes
  // 30 - 10 + 8 = 28.
  routeDistance -= routeFirstLeg;
  // Drop the waypoints the vessel has passed: it is nearer to the next one than to the vertex it
  // came from, or (with a further waypoint) nearer to that one than the waypoint itself is.
  while (CadPlineGetNumVers(RouteLine) >= 2) {
    double px = 0, py = 0, qx = 0, qy = 0, z = 0;
    CadPlineGetVer(RouteLine, 0, &px, &py, &z);
    CadPlineGetVer(RouteLine, 1, &qx, &qy, &z);
    bool passed = plainDistance(x, y, qx, qy) < plainDistance(x, y, px, py);
    if (!passed && CadPlineGetNumVers(RouteLine) >= 3) {
      double rx = 0, ry = 0;
      CadPlineGetVer(RouteLine, 2, &rx, &ry, &z);
      passed = plainDistance(x, y, rx, ry) <= plainDistance(qx, qy, rx, ry);
    }
    if (!passed) break;
    CadPlineDeleteVer(RouteLine, 0);
    // After a waypoint is dropped, the leg from it to the next waypoint is now covered by the new
    // first leg, so it is taken out of the total.
    if (CadPlineGetNumVers(RouteLine) >= 2) routeDistance -= vertexDistance(RouteLine, 0, 1);
  }
  routeFirstLeg = 0;
  if (CadPlineGetNumVers(RouteLine) >= 2) {
    double qx = 0, qy = 0, z = 0;
    CadPlineGetVer(RouteLine, 1, &qx, &qy, &z);
    const auto [lat, lon] = degreesOf(x, y);
    const auto [qlat, qlon] = degreesOf(qx, qy);
    routeFirstLeg = GreatCircleDistance(lat, lon, qlat, qlon);
  }
  routeDistance += routeFirstLeg;
  // Vertex 0 follows the vessel, so the first leg starts at its position.
  CadPlinePutVer(RouteLine, 0, x, y);
}

bool TrackPointHitTest(double x, double y, double t) {
  for (const auto& [mmsi, ship] : trackedShips) {
    if (ship.polyline == 0) continue;  // exported, not drawn
    for (std::size_t i = 0; i < ship.points.size(); ++i) {
      const TTrackPoint& p = ship.points[i];
      // A square of half-size t around (x, y) is tested; the first hit in MMSI order, then point
      // order, wins.
      if (x - t <= p.x && p.x <= x + t && y - t <= p.y && p.y <= y + t) {
        if (!CadSetCurLayer(cadDrawing, trackLayer)) return false;
        if (trackPointMarker != 0) CadEntityErase(trackPointMarker);
        // The previous marker is erased before the new one is placed.
        trackPointMarker = CadAddImagePlace(cadDrawing, kTrackHintId, p.x, p.y);
        trackHintIndex = static_cast<std::int32_t>(i);
        trackHintText = tdw::track::HintText(p, timeText(p.time, "dd-mmm-yyyy hh:nn"), settings.speedKmh);
        CadSetCurLayer(cadDrawing, shipsLayer);
        CadUpdate(cadDrawing);
        return true;
      }
    }
  }
  return false;
}

QString GetTrackHint() { return trackHintText; }

bool RequestRoute(double lat1, double lon1, double lat2, double lon2) {
  cJSON* query = cJSON_CreateObject();
  cJSON_AddNumberToObject(query, "lat1", lat1);
  cJSON_AddNumberToObject(query, "lon1", lon1);
  cJSON_AddNumberToObject(query, "lat2", lat2);
  cJSON_AddNumberToObject(query, "lon2", lon2);
  std::string text;
  {
    // The cursor covers only the server query, not the parsing and drawing.
    const QueryCursor cursor;
    if (!askServer(rkDistanceCalculator, query, text)) return false;
  }
  cJSON* reply = cJSON_ParseWithLength(text.data(), text.size());
  std::vector<std::pair<double, double>> points;
  bool ok = false;
  const cJSON* path = cJSON_IsObject(reply) ? cJSON_GetObjectItemCaseSensitive(reply, "Path") : nullptr;
  const cJSON* list = cJSON_IsObject(path) ? cJSON_GetObjectItemCaseSensitive(path, "Points") : nullptr;
  // Path.Points must be an array of at most kMaxRoutePoints [lat, lon] number pairs. One pair with
  // |lat| of 90 or more or |lon| above 180 rejects the whole route. A reply that doesn't parse is
  // no object and fails here.
  if (cJSON_IsArray(list) && cJSON_GetArraySize(list) <= kMaxRoutePoints) {
    ok = true;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
      const cJSON* lat = cJSON_IsArray(item) ? cJSON_GetArrayItem(item, 0) : nullptr;
      const cJSON* lon = cJSON_IsArray(item) ? cJSON_GetArrayItem(item, 1) : nullptr;
      if (!cJSON_IsNumber(lat) || !cJSON_IsNumber(lon) || !(std::fabs(lat->valuedouble) < 90) ||
          !(std::fabs(lon->valuedouble) <= 180)) {
        ok = false;
        break;
      }
      points.emplace_back(lat->valuedouble, lon->valuedouble);
    }
  }
  cJSON_Delete(reply);
  return ok && DrawRoute(points);
}

bool DrawRoute(const std::vector<std::pair<double, double>>& points) {
  if (points.size() < 2) return false;  // no route: the chart stays as it is
  if (!CadSetCurLayer(cadDrawing, trackLayer)) return false;
  CadClearVertices(cadDrawing);
  routeDistance = 0;
  // Each part is dashed in the route colour; RouteLine takes the first part drawn while none is
  // kept, and that is the part AppendTrackPoint trims.
  const auto closeRoutePart = [] {
    CadSetCurLinetype(cadDrawing, trackDashLinetype);
    const CadHandle pline = closePart(kRouteColor);
    if (RouteLine == 0) RouteLine = pline;
    CadSetCurLinetype(cadDrawing, solidLinetype);
  };
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto [lat, lon] = points[k];
    if (k > 0) {
      const auto [plat, plon] = points[k - 1];
      const double leg = GreatCircleDistance(plat, plon, lat, lon);
      // routeDistance sums every leg, crossing or not; routeFirstLeg keeps the first one.
      routeDistance += leg;
      if (k == 1) routeFirstLeg = leg;
      // Example: plon 179 and lon -179 differ by 358, so m is 180 and lon shifts to 181. The part
      // closes at the x of 180, and the next part starts at -180.
      if (std::fabs(lon - plon) > 180) {
        const double m = plon >= 0 ? 180 : -180;
        double ix = 0, iy = 0;
        if (tdw::track::SegmentIntersection(plon, plat, lon + 2 * m, lat, m, kMeridianLat, m, -kMeridianLat, ix, iy)) {
          CadAddVertex(cadDrawing, LonToX(m, 0), LatToY(iy, 0));
          closeRoutePart();
          CadAddVertex(cadDrawing, LonToX(-m, 0), LatToY(iy, 0));
        }
      }
    }
    CadAddVertex(cadDrawing, LonToX(lon, 0), LatToY(lat, 0));
  }
  closeRoutePart();
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadUpdate(cadDrawing);
  return true;
}

void ClearTracks() {
  // Erasing the layer removes the drawn tracks, gap lines, marks, marker and route together, so
  // their handles are only reset here.
  if (trackLayer != 0) CadLayerEraseEntities(trackLayer);
  trackedShips.clear();
  trackPointMarker = 0;
  trackHintIndex = -1;
  RouteLine = 0;
  routeDistance = -1;
  routeFirstLeg = 0;
  trackHintText.clear();
}

// True also when each entry was only exported and nothing is drawn.
bool TracksShown() { return !trackedShips.empty(); }
