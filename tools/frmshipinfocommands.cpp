// The commands of the ship particulars window that reach beyond it: the vessel's position on the
// chart (its live symbol, or the history marker with the track up to the last report), the port-call
// workbook, the track export, My Ships, the notifications window and the note.
#include "tools/frmshipinfo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/trackexport.h"
#include "chart/tracks.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "platform/cad/cad.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "platform/textformat.h"
#include "platform/waitcursor.h"
#include "platform/xlswriter.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmtriggers.h"
#include "tools/shipinfoexport.h"
#include "tools/shipinforeply.h"
#include "widgets/alphaimages.h"
#include "widgets/floatingframe.h"
#include "widgets/framenotes.h"
#include "widgets/windowcalls.h"

namespace {

// Compared with the age in seconds of the reported position: a history marker older than this is
// placed without asking for its track.
constexpr std::uint32_t kTrackableAge = 2678400;  // 31 days: the server keeps no older track
// Zoom level handed to ZoomToTileRect when the chart runs in tile mode.
constexpr int kPositionTileZoom = 11;
// The CAD view shown is a square twice this wide, centred on the position converted to chart
// units.
constexpr double kPositionViewHalf = 100000;  // chart units on each side of the position
// Pixels between the notes frame's right edge and the notes button.
constexpr int kNotesGap = 5;

// The vessel is on the chart as a live symbol: in the store and inside the loaded chart.
bool liveOnChart(std::int32_t mmsi) {
  // No vessel store, or an MMSI of zero or below, counts as not on the chart, which sends the
  // position and track commands into history mode.
  const CVessel* v = vessels && mmsi > 0 ? vessels->Find(static_cast<std::uint32_t>(mmsi)) : nullptr;
  return v && v->inChart;
}

// Goes through the UTF-8 bytes that toStdString returns.
std::filesystem::path pathOf(const QString& fileName) { return std::filesystem::path(fileName.toStdString()); }

}  // namespace

void TfrmShipInfo::connectCommands() {
  // Every button click runs its handler inside tdw::guarded, so all six commands share one
  // wrapping and Qt never calls a handler directly.
  const auto on = [this](QAbstractButton* button, void (TfrmShipInfo::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { tdw::guarded([this, handler] { (this->*handler)(); }); });
  };
  on(btnShowPosition, &TfrmShipInfo::btnShowPositionClick);
  on(btnExportHistory, &TfrmShipInfo::btnExportHistoryClick);
  on(btnExportTrack, &TfrmShipInfo::btnExportTrackClick);
  on(btnAddToMyShips, &TfrmShipInfo::btnAddToMyShipsClick);
  on(btnAddNotification, &TfrmShipInfo::btnAddNotificationClick);
  on(btnNotes, &TfrmShipInfo::btnNotesClick);
}

// The imageIndex property and the icon are set together, so anything that reads the property
// matches the icon shown.
void TfrmShipInfo::setMyShipsButton(bool mine) {
  const int image = mine ? 45 : 31;
  btnAddToMyShips->setProperty("imageIndex", image);
  btnAddToMyShips->setIcon(tdw::AlphaIcon16(image));
}

// Everything the chart needs once this window is gone is copied into the history fields and locals
// before close(). The view then moves to the position, and a vessel without a live symbol gets its
// track requested.
void TfrmShipInfo::btnShowPositionClick() {
  if (mainWindowCalls.hideSearchResult) mainWindowCalls.hideSearchResult();
  const std::int32_t mmsi = MMSI;
  const bool history = !liveOnChart(mmsi);
  trackHistoryMode = history;
  historyLat = AisLat;
  historyLon = AisLon;
  historyDateText = lblAISDate->text();
  historyNameText = lblAISName->text();
  // What the track command asks for while the marker stands, whatever this window shows next.
  historyMmsi = static_cast<std::uint32_t>(mmsi);
  historyMarkTime = historyTime;
  // The age test and the track request below both use this copy of the report time.
  const std::uint32_t reportTime = historyTime;
  PositionShown = true;
  close();

  // Only a live vessel gets its details panel opened.
  if (!history && mainWindowCalls.showVesselDetails) mainWindowCalls.showVesselDetails(mmsi);
  // AIS positions are in ten-thousandths of a minute, 600000 to the degree: an AisLat of 30000000
  // gives 50.0 degrees.
  const double lat = AisLat / 600000.0, lon = AisLon / 600000.0;
  if (tileMode) {
    ZoomToTileRect(lat, lon, kPositionTileZoom);
  } else {
    const double x = LonToX(lon, 0), y = LatToY(lat, 0);
    CadViewRect(cadDrawing, cadWindow, x - kPositionViewHalf, y - kPositionViewHalf, x + kPositionViewHalf,
                y + kPositionViewHalf);
  }
  // Unsigned arithmetic: a report time later than now wraps to a very large age and asks no track,
  // while a report 86400 seconds old gives an age of 86400, well under the limit.
  const std::uint32_t age = static_cast<std::uint32_t>(tdw::gcc_time()) - reportTime;
  if (history && age < kTrackableAge) {
    // Deselects any vessel and empties the details panel with -1 before the old tracks are cleared
    // and the marker's track is requested from the report time.
    selectedMmsi = -1;
    if (mainWindowCalls.showVesselDetails) mainWindowCalls.showVesselDetails(-1);
    ClearTracks();
    RequestTrack(static_cast<std::uint32_t>(mmsi), reportTime, TrackExportDraw);
  }
  // The CAD update and the redraw flag follow every branch, so the moved view is drawn whether or
  // not a track was asked for.
  CadUpdate(cadDrawing);
  chartRedrawPending = true;
}

// The file name is proposed from the vessel name and the current time. The sheet is built from the
// port list as it is shown, and the save error text, if any, goes into the message.
void TfrmShipInfo::btnExportHistoryClick() {
  tdw::FileDialogRequest request;
  request.owner = this;
  request.fileName = tdw::PortHistoryFileName(lblAISName->text(), UnixToDateTime(tdw::gcc_time(), false));
  request.filter = QStringLiteral("Microsoft Excel - Spreadsheet (*.xls)|*.xls");
  request.filterIndex = 1;
  request.defaultSuffix = QStringLiteral("xls");
  // Disabled until the command is over, whichever way it ends.
  const tdw::DisableWhileBusy busy({btnExportHistory});
  // A cancelled dialog leaves without writing anything.
  const std::optional<tdw::FileDialogResult> chosen = tdw::dialogs().saveFile(request);
  if (!chosen) return;

  tdw::PortHistoryReport report;
  report.caption = groupBoxPortHistory->title();
  report.vesselName = lblAISName->text();
  report.generated = tdw::FormatDateTime(QStringLiteral("dd mmm yyyy hh:nn"), UnixToDateTime(tdw::gcc_time(), settings.utcTime));
  if (settings.utcTime) report.generated += QStringLiteral(" UTC");
  // At most the first four column captions go to the report.
  for (int c = 0; c < lvPorts->columnCount() && c < 4; ++c) report.headers << lvPorts->headerItem()->text(c);
  for (int i = 0; i < lvPorts->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvPorts->topLevelItem(i);
    // Each row always carries four cells; a tree with fewer columns gives empty texts for the
    // missing ones.
    report.rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3)});
  }
  tdw::XlsWorkbook book;
  tdw::FillPortHistoryWorkbook(book, report);
  std::string error;
  if (!book.save(pathOf(chosen->fileName), &error)) {
    tdw::dialogs().message(this, tdw::MessageKind::Error, QStringLiteral("EXPORT FAILED: ") + QString::fromStdString(error));
  }
}

void TfrmShipInfo::btnExportTrackClick() {
  const std::optional<TTrackExportTarget> target = AskTrackExportFile(
      this, tdw::track::ReportTrackFileName(lblAISName->text(), UnixToDateTime(historyTime, settings.utcTime),
                                            settings.utcTime));
  if (!target) return;
  // The history flag and position hold only while ExportTrack runs: once it returns,
  // trackHistoryMode is false again, whatever the result.
  trackHistoryMode = !liveOnChart(MMSI);
  historyLat = AisLat;
  historyLon = AisLon;
  ClearTracks();
  std::string error;
  const TTrackExportResult result = ExportTrack(static_cast<std::uint32_t>(MMSI), historyTime, target->mode, target->file, &error);
  trackHistoryMode = false;
  ReportTrackExport(this, result, error);
}

// Toggles membership. A listed vessel is removed only after the user agrees, and an unlisted one
// is added with a negative IMO stored as 0.
void TfrmShipInfo::btnAddToMyShipsClick() {
  if (!frmManageMyShips || MMSI <= 0) return;
  const auto mmsi = static_cast<std::uint32_t>(MMSI);
  if (frmManageMyShips->IsMyShip(mmsi, false) != 0) {
    if (tdw::dialogs().askYesNo(this, QStringLiteral("Do you want to remove selected vessel from My Ships list?"),
                                QStringLiteral("Remove vessel"), tdw::MessageKind::Warning)) {
      frmManageMyShips->RemoveShip(mmsi);
    }
  } else {
    frmManageMyShips->AddShip(mmsi, static_cast<std::uint32_t>(std::max(IMO, 0)), lblAISName->text());
  }
  // The icon is set from the list afterwards, so a declined removal or a failed add leaves the
  // button showing the true state.
  setMyShipsButton(frmManageMyShips->IsMyShip(mmsi, false) != 0);
}

void TfrmShipInfo::btnAddNotificationClick() {
  // Nothing opens without the notifications window or with an IMO that IsValidImo rejects; the IMO
  // field is filled before the modal shows.
  if (!frmTriggers || !tdw::IsValidImo(IMO)) return;
  frmTriggers->edtIMO->setText(QString::number(IMO));
  tdw::ShowModal(*frmTriggers);
}

void TfrmShipInfo::btnNotesClick() {
  if (!frameNotes) return;
  // No note entry, or an entry without a stored note, opens the frame empty.
  const std::optional<std::uint32_t> entry = frameNotes->NoteEntry;
  const auto note = entry ? vesselNotes.find(*entry) : vesselNotes.end();
  frameNotes->SetText(note != vesselNotes.end() ? note->second : QString());  // also the "used / 1024" counter
  // Its right edge 5 pixels left of the button, its top at the top of the General page.
  const int left = btnNotes->mapTo(this, QPoint(0, 0)).x() - frameNotes->width() - kNotesGap;
  const int top = PageControl->y() + SheetGeneral->mapTo(PageControl, QPoint(0, 0)).y();
  // Removing before installing leaves one registration of this filter however often the button is
  // pressed.
  frameNotes->removeEventFilter(this);
  frameNotes->installEventFilter(this);
  // A frame wider than the space left of the button is pinned at x 0 instead of going off the
  // window.
  tdw::ShowFloatingFrame(frameNotes, this, QPoint(std::max(0, left), top));
  frameNotes->FocusMemo();
}
