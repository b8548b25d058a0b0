// The track command of the main window and its period menu: the selected vessel's track drawn with its
// route to the destination port, or exported to an Excel workbook or a KML document, for the period
// ticked in the menu. After the ship particulars window showed a past position (history mode) the
// track is that vessel's, up to that position. Also the thumbnail's click, which opens the particulars.
#include "mainwindow/frmmain.h"

#include "chart/chartglobals.h"
#include "chart/trackexport.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/vessels.h"
#include "mainwindow/mainlayoutkit.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/waitcursor.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <optional>

namespace {

// The period entries of dropdownTrack in menu order, with the layer switch that keeps each ("1 Month"
// is hidden and not kept).
struct PeriodEntry {
  QAction* TfrmMain::*item;
  TTrackPeriod period;
  bool TLayerSwitches::*stored;
};
constexpr PeriodEntry kPeriodEntries[] = {
    {&TfrmMain::chkTrackLast12, TTrackPeriod::Last12Hours, &TLayerSwitches::chkTrackLast12},
    {&TfrmMain::chkTrack1Day, TTrackPeriod::Day1, &TLayerSwitches::chkTrack1Day},
    {&TfrmMain::chkTrack3Day, TTrackPeriod::Days3, &TLayerSwitches::chkTrack3Day},
    {&TfrmMain::chkTrack1Week, TTrackPeriod::Week1, &TLayerSwitches::chkTrack1Week},
    {&TfrmMain::chkTrack2Weeks, TTrackPeriod::Weeks2, &TLayerSwitches::chkTrack2Weeks},
    {&TfrmMain::chkTrack1Month, TTrackPeriod::Month1, nullptr},
};

// The ticked period becomes the one the track request reads and the one the settings keep.
void takeTickedPeriod(const TfrmMain& window) {
  trackPeriod = TTrackPeriod::None;
  for (const PeriodEntry& e : kPeriodEntries) {
    const bool ticked = (window.*e.item)->isChecked();
    if (ticked && trackPeriod == TTrackPeriod::None) trackPeriod = e.period;
    if (e.stored) layerSwitches.*e.stored = ticked;
  }
}

// A left click on the thumbnail opens the particulars, as Info does.
class ThumbnailClickFilter final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (frmMain && watched == frmMain->imgThumb && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && frmMain->imgThumb->isEnabled()) {
      tdw::guarded([] { frmMain->actShipInfoExecute(); });
    }
    return false;
  }
};

}  // namespace

void TfrmMain::SetupTrackCommands() {
  actShipTrack = tdw::makeAction(this, "actShipTrack", QStringLiteral("Show track"));
  addAction(actShipTrack);
  connect(actShipTrack, &QAction::triggered, this,
          [this] { tdw::guarded([this] { actShipTrackExecute(actShipTrack); }); });

  dropdownTrack = new QMenu(this);
  dropdownTrack->setObjectName(QStringLiteral("dropdownTrack"));
  auto* periods = new QActionGroup(dropdownTrack);
  periods->setExclusive(true);
  chkTrackLast12 = tdw::makeAction(this, "chkTrackLast12", QStringLiteral("12 Hours"), true);
  chkTrack1Day = tdw::makeAction(this, "chkTrack1Day", QStringLiteral("1 Day"), true);
  chkTrack3Day = tdw::makeAction(this, "chkTrack3Day", QStringLiteral("3 Days"), true, true);
  chkTrack1Week = tdw::makeAction(this, "chkTrack1Week", QStringLiteral("1 Week"), true);
  chkTrack2Weeks = tdw::makeAction(this, "chkTrack2Weeks", QStringLiteral("2 Weeks"), true);
  chkTrack1Month = tdw::makeAction(this, "chkTrack1Month", QStringLiteral("1 Month"), true);
  chkTrack1Month->setVisible(false);
  ddmTimeLine = tdw::makeAction(this, "ddmTimeLine", QStringLiteral("Export track..."));
  for (const PeriodEntry& e : kPeriodEntries) {
    QAction* item = this->*e.item;
    periods->addAction(item);
    dropdownTrack->addAction(item);
  }
  dropdownTrack->addSeparator();
  dropdownTrack->addAction(ddmTimeLine);
  for (QAction* item : dropdownTrack->actions()) {
    if (item->isSeparator()) continue;
    connect(item, &QAction::triggered, this, [this, item] { tdw::guarded([this, item] { actCheckDropDownTrackExecute(item); }); });
  }
  takeTickedPeriod(*this);

  if (btnTrack) {
    btnTrack->setMenu(dropdownTrack);
    btnTrack->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btnTrack, &QToolButton::clicked, this, [this] { tdw::guarded([this] { actShipTrackExecute(btnTrack); }); });
  }
  if (popupRB_ShipTrack) {
    connect(popupRB_ShipTrack, &QAction::triggered, this,
            [this] { tdw::guarded([this] { actShipTrackExecute(popupRB_ShipTrack); }); });
  }
  if (imgThumb) {
    imgThumb->installEventFilter(new ThumbnailClickFilter(this));
    imgThumb->setCursor(Qt::PointingHandCursor);
  }
}

void TfrmMain::applyTrackSwitches() {
  for (const PeriodEntry& e : kPeriodEntries) {
    QAction* item = this->*e.item;
    const QSignalBlocker block(item);
    item->setChecked(false);
  }
  for (const PeriodEntry& e : kPeriodEntries) {
    if (!e.stored || !(layerSwitches.*e.stored)) continue;
    QAction* item = this->*e.item;
    const QSignalBlocker block(item);
    item->setChecked(true);
    break;
  }
  takeTickedPeriod(*this);
}

void TfrmMain::actCheckDropDownTrackExecute(QAction* sender) {
  if (!sender) return;
  if (sender != ddmTimeLine && sender->isCheckable()) {
    sender->setChecked(true);  // the group unticks the others
    takeTickedPeriod(*this);
  }
  actShipTrackExecute(sender);
}

void TfrmMain::actShipTrackExecute(QObject* sender) {
  const bool history = trackHistoryMode;
  if (selectedMmsi <= 0 && !history) return;
  // In history mode the track is the one of the vessel whose past position the chart marks, up to that
  // position; whatever vessel the panel may still show has nothing to do with it.
  const std::uint32_t mmsi = history ? historyMmsi : static_cast<std::uint32_t>(selectedMmsi);
  const std::uint32_t startTime = history ? historyMarkTime : 0;
  if (mmsi == 0) return;
  const tdw::WaitCursor wait;
  ClearTracks();

  if (sender != nullptr && sender == ddmTimeLine) {
    const std::optional<TTrackExportTarget> target = AskTrackExportFile(
        this, tdw::track::TimelineFileName(history ? historyNameText : lblD_Name->text(),
                                           UnixToDateTime(tdw::gcc_time(), false)));
    if (!target) return;
    std::string error;
    ReportTrackExport(this, ExportTrack(mmsi, startTime, target->mode, target->file, &error), error);
    return;
  }

  RequestTrack(mmsi, startTime, TrackExportDraw);
  if (history) return;  // a past position has no route to today's destination
  // The store is read again after the query: it may have changed meanwhile.
  const CVessel* v = vessels ? vessels->Find(mmsi) : nullptr;
  if (!v || v->texts.Bytes(VesselTexts::DestPort).empty()) return;
  const int index = FindPortByCode(v->DestPort());
  if (index < 0 || index >= static_cast<int>(portList.size())) return;
  const double lat = v->GetLat(), lon = v->GetLon();
  const TPortInfo& port = portList[static_cast<std::size_t>(index)];
  RequestRoute(lat, lon, port.lat, port.lon);
}
