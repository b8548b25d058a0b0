// The details panel of the selected vessel.
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/vessels.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/textformat.h"

#include <QLabel>

void TfrmMain::ShowVesselDetails(std::int32_t mmsi) {
  const CVessel* v = (vessels && mmsi >= 0) ? vessels->Find(static_cast<std::uint32_t>(mmsi)) : nullptr;
  auto set = [](QLabel* l, const QString& text) {
    if (l) l->setText(text);
  };
  if (!v) {
    for (QLabel* l : {lblD_Name, lblD_MMSI, lblD_IMO, lblD_CallSign, lblD_Type, lblD_Flag, lblD_Status, lblD_Speed,
                      lblD_Course, lblD_Heading, lblD_Lat, lblD_Lon, lblD_Dimensions, lblD_Draught, lblD_Destination,
                      lblD_ETA, lblD_Received}) {
      set(l, QString());
    }
    return;
  }
  set(lblD_Name, v->name);
  set(lblD_MMSI, QString::number(v->MMSI));
  set(lblD_IMO, v->IMO ? QString::number(v->IMO) : QString());
  set(lblD_CallSign, v->callSign);
  set(lblD_Type, GetShipTypeName(v->shipType));
  set(lblD_Status, GetNavStatusName(v->navStatus));
  set(lblD_Speed, v->GetSpeed() < 102.3 ? tdw::formatFixed(v->GetSpeed(), 1, 4) + QStringLiteral(" kn") : QString());
  set(lblD_Course, v->GetCourse() < 360 ? tdw::formatFixed(v->GetCourse(), 1, 4) + QStringLiteral("\u00B0") : QString());
  set(lblD_Heading, v->heading < 360 ? QString::number(v->heading) + QStringLiteral("\u00B0") : QString());
  set(lblD_Lat, v->LatText(settings.coordinates));
  set(lblD_Lon, v->LonText(settings.coordinates));
  set(lblD_Dimensions, QStringLiteral("%1 x %2 m").arg(v->dimA + v->dimB).arg(v->dimC + v->dimD));
  set(lblD_Draught, v->draught ? tdw::formatFixed(v->draught / 10.0, 1, 3) + QStringLiteral(" m") : QString());
  set(lblD_Destination, v->destination);
  set(lblD_ETA, FormatEta(v->eta));
  set(lblD_Received, tdw::FormatDateTime(QStringLiteral("dd mmm yyyy hh:nn"),
                                    UnixToDateTime(v->reportTime, settings.utcTime)) +
                         (settings.utcTime ? QStringLiteral(" UTC") : QString()));
}
