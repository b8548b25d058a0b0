#include "mainwindow/vesseldetails.h"

#include "chart/chartglobals.h"
#include "chart/mousetools.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "platform/textformat.h"
#include "tools/myshiprecord.h"

#include <cmath>
#include <cstdlib>

namespace {

const QChar kDegree(0x00B0);
constexpr double kNauticalMilesPerMetre = 0.5399568034557235;
constexpr int kNoteHintLength = 200;

QString orQuestionMark(const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; }

}  // namespace

QString DraughtText(int decimetres) {
  if (decimetres == 0) return QStringLiteral("?");
  return tdw::formatGeneral(decimetres * 0.1) + QStringLiteral(" m");
}

QString CourseOverGroundText(double course) {
  if (!(course < 360)) return QStringLiteral("?");
  return tdw::formatGeneral(course) + kDegree;
}

QString SpeedOverGroundText(double knots) {
  if (!(knots < 102)) return QStringLiteral("?");
  if (settings.speedKmh) return tdw::formatGeneral(std::trunc(knots * 18.52) * 0.1) + QStringLiteral(" km/h");
  return tdw::formatGeneral(knots) + QStringLiteral(" kn");
}

QString HeadingText(int heading) {
  if (heading >= 360 || heading < 0) return QStringLiteral("?");
  return QString::number(heading) + kDegree;
}

QString RateOfTurnText(int kind, int rate) {
  const QString perMinute = QString(kDegree) + QStringLiteral("/min ");
  switch (kind) {
    case 0: {
      QString text = QString::number(std::abs(rate)) + QLatin1Char(' ') + perMinute;
      if (rate > 0) text += QLatin1Char('S');
      if (rate < 0) text += QLatin1Char('P');
      return text;
    }
    case 1:
      if (rate > 0) return QStringLiteral(">10 ") + perMinute + QLatin1Char('S');
      if (rate < 0) return QStringLiteral(">10 ") + perMinute + QLatin1Char('P');
      return QStringLiteral("no turn");
    case 2:
      return QStringLiteral("?");
    default:
      return QString();
  }
}

QString ReportTimeText(std::uint32_t reportTime, std::uint32_t lastUpdate) {
  QString text = tdw::FormatDateTime(QStringLiteral("hh:nn"), UnixToDateTime(reportTime, settings.utcTime));
  if (settings.utcTime) text += QStringLiteral(" UTC");
  // Until the first snapshot after a refresh there is no server time to measure the age against
  // (and a live report may be newer than the last snapshot): no age then, rather than a wrapped one.
  if (lastUpdate == 0 || lastUpdate < reportTime) return text;
  const std::uint32_t age = lastUpdate - reportTime;
  if (age >= 3600)
    text += QString::asprintf(" (%02u:%02uh ago)", age / 3600, age % 3600 / 60);
  else
    text += QString::asprintf(" (%u minutes ago)", age / 60);
  return text;
}

TVesselDetailsTexts VesselDetailsTexts(const CVessel& v) {
  TVesselDetailsTexts t;
  t.name = orQuestionMark(v.Name());
  const std::uint16_t mid = GetMIDFromMMSI(v.MMSI);
  if (const TCountryInfo* country = mid < CountryTable.size() ? CountryTable[mid] : nullptr) {
    t.flag = country->flag;
    t.country = country->name;
  }
  t.type = v.sart ? QStringLiteral("SART") : GetShipTypeName(v.shipType);
  t.destination = v.Destination();
  t.destinationLink = !v.texts.Bytes(VesselTexts::DestPort).empty();
  t.eta = FormatEta(v.eta);
  t.mmsi = QString::number(v.MMSI);
  t.imo = QString::number(v.IMO);
  t.callSign = orQuestionMark(v.CallSign());
  t.draught = DraughtText(v.draught);
  t.size = QString::number(static_cast<long long>(v.dimA) + v.dimB) + QStringLiteral(" x ") +
           QString::number(static_cast<long long>(v.dimC) + v.dimD);
  t.latitude = v.hasPosition ? v.LatText(settings.coordinates) : QStringLiteral("?");
  t.longitude = v.hasPosition ? v.LonText(settings.coordinates) : QStringLiteral("?");
  t.course = CourseOverGroundText(v.GetCourse());
  t.speed = SpeedOverGroundText(v.GetSpeed());
  t.heading = HeadingText(v.heading);
  t.rateOfTurn = RateOfTurnText(v.rotIndicator, v.rot);
  if (v.hasPosition && currentRefPoint >= 0 && currentRefPoint < static_cast<std::int32_t>(refPoints.size())) {
    // The point's stored chart coordinates may be of another projection than the loaded chart's.
    const CGeoPoint ref = InCurrentProjection(refPoints[static_cast<std::size_t>(currentRefPoint)].point);
    t.bearing = FormatDegrees(GeoBearing(ref, v));
    t.range = FormatDistance(GeoDistance(ref, v) * kNauticalMilesPerMetre) + QStringLiteral(" NM");
  } else {
    t.bearing = QStringLiteral("N/A");
    t.range = QStringLiteral("N/A");
  }
  t.timeStamp = ReportTimeText(v.reportTime, params.lastUpdate);
  t.satellite = v.satellite;
  return t;
}

bool IsValidImo(std::uint32_t imo) { return imo >= 1000000 && imo <= 9999999; }

TThumbRequest ThumbnailRequestFor(std::uint32_t mmsi, std::uint32_t imo) {
  TThumbRequest r;
  if (IsValidImo(imo))
    r.imo = imo;
  else
    r.mmsi = mmsi;
  return r;
}

TDetailsEnabled DetailsEnabledStates(std::int64_t mmsi, bool found, std::uint32_t imo, bool isMyShip,
                                     std::int32_t selectedMmsi, std::uint16_t selectedMid) {
  TDetailsEnabled e;
  e.btnTrack = selectedMmsi > 0;
  e.btnInfo = selectedMmsi > 0 && selectedMid != kSartMid;
  e.imgThumb = e.btnInfo;
  e.popupShipTrack = e.popupShipInfo = e.popupUserNote = mmsi > 0;
  e.popupAddToMyShips = mmsi > 0 && !isMyShip;
  e.popupDefineTrigger = found && mmsi > 0 && IsValidImo(imo);
  return e;
}

TNoteButton NoteButtonFor(const QString* note) {
  TNoteButton b;
  if (!note) {
    b.hint = translateText(QStringLiteral("hNote"));
    return b;
  }
  b.hasNote = true;
  b.imageIndex = 37;
  b.hint = note->left(kNoteHintLength);
  return b;
}

bool ApplyUserNote(std::map<std::uint32_t, QString>& notes, std::optional<std::uint32_t>& entry,
                   std::uint32_t mmsi, const QString& memoText) {
  const QString text = memoText.trimmed();
  if (entry) {
    const auto it = notes.find(*entry);
    if (it != notes.end()) {
      if (text.isEmpty()) {
        notes.erase(it);
        entry.reset();
        return true;
      }
      if (text != it->second) {
        it->second = text;
        return true;
      }
      return false;
    }
    entry.reset();  // the note went away meanwhile: treat the frame as editing none
  }
  if (text.isEmpty()) return false;
  notes[mmsi] = text;
  entry = mmsi;
  return true;
}

QString CopyAllText(const TDetailsCaptions& c, const QString& timeStamp) {
  const QString end = QStringLiteral("\r\n");
  QString out;
  const auto line = [&](const char* label, const QString& value) { out += QLatin1String(label) + value + end; };
  line("Name:       \t", c.name);
  line("Country:    \t", c.country);
  line("Type:       \t", c.type);
  line("IMO:        \t", c.imo);
  line("MMSI:       \t", c.mmsi);
  line("CallSign:   \t", c.callSign);
  line("Size:       \t", c.size);
  line("Draught:    \t", c.draught);
  line("Destination:\t", c.destination);
  line("ETA:        \t", c.eta);
  line("            \t", QStringLiteral("-----------------"));
  line("Latitude:   \t", c.latitude);
  line("Longitude:  \t", c.longitude);
  line("Course:     \t", c.course);
  line("Speed:      \t", c.speed);
  line("Timestamp:  \t", timeStamp);
  return out;
}

TMyShipRow MyShipRowLook(const QString& text, const TMyShipRecord& record, bool selected) {
  TMyShipRow row;
  row.first = text;
  row.second = QStringLiteral("Unknown");
  if (record.inStore) {
    row.bold = true;
    if (const CVessel* v = vessels ? vessels->Find(record.MMSI) : nullptr) {
      if (const QString destination = v->Destination(); !destination.isEmpty()) {
        row.second = destination;
        if (v->eta != 0) row.second += QStringLiteral(" / ") + FormatEta(v->eta);
      }
    }
    row.background = kMyShipInStoreColor;
  } else {
    row.second = QStringLiteral("N/A");
    row.background = kMyShipAbsentColor;
  }
  // A chosen row is darker by 0x11 in each of its colour bytes.
  if (selected) row.background -= 0x111111;
  return row;
}
