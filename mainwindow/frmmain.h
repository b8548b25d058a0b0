// The viewer's main window, one room per concern:
//   frmmain.cpp          construction, start-up, activation, close and destroy; the worker threads'
//                        start and stop (the threads themselves are PollLoop and LiveLoop)
//   mainlayout.cpp       the components: toolbar, menus, chart panel, side panel, status bar
//   mainnotify.cpp       hub messages (OnNotify), the timers, placing vessels, live positions on/off
//   details.cpp          the details panel, notes and the My Ships sheet
//   commands_chart.cpp   chart switch, layers, show filter, refresh, zoom
//   commands_view.cpp    language, hints, coordinate format
//   commands_track.cpp   the track command, its period menu and its export; the thumbnail's click
//   commands_tools.cpp   Tools menu (traffic analysis, notifications) and the chart menu's notification
//   commands_settings.cpp Configure and Help menus: account name, settings windows, help and web pages
//   commands_places.cpp  favourite views and reference points
//   commands_chartmenu.cpp pan keys, the chart pop-up's zoom, copy and measure entries, screenshot, dimming
//   messagefilter.cpp    the application's message filter: Esc, clicks outside the floating frames, the
//                        search box, the show filter's dialogs, the wheel
// A new command goes into a file of its own, mainwindow/commands_<topic>.cpp, with its handler
// declared below among the commands and its menu entry or button made and connected there too (a
// function of that file called once from the constructor), so that no two topics share a file.
//
// It is the sixth window the entry point creates, and the whole start-up of
// the data (StartupInit) runs inside its constructor, so the global pointer frmMain is set as the very
// first statement there: code that runs during construction reaches the window through frmMain.
//
// It owns everything that runs while the viewer runs: the chart panel with the drawing kit's window,
// the two worker threads (snapshot poll and live positions), the two timers and the UDP client.
// Worker threads reach it only through the message hub (OnNotify).
#pragma once

#include <QMainWindow>

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mainwindow/liveloop.h"
#include "mainwindow/pollloop.h"
#include "mainwindow/vesselplacing.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TfrmSplash;
class LiveSubscription;
class CVessel;

namespace tdw {
class AppMessageFilter;
enum class BackupFile;
class UdpClient;
struct HubMessage;
}  // namespace tdw

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(QWidget* owner = nullptr);
  ~TfrmMain() override;

  // The second start-up phase (value 0 runs it; any other value is ignored).
  void OnStartup(std::int64_t value = 0);
  // Every hub message: codes 1 to 11 and 101 to 104, the snapshot merge, the start-up message.
  void OnNotify(int code, std::int64_t value, const std::any& payload = {});
  // The thumbnail picture is shown when there is room (720 pixels of height or more).
  void FitThumbnail();
  // Fills the details panel for a vessel of the store; -1 or a vessel the store does not hold leaves
  // the texts (and the selection) as they are and only updates the enabled commands.
  void ShowVesselDetails(std::int32_t mmsi);
  // The panel as it is while nothing is selected: empty values, no picture, the vessel's commands off.
  void ClearVesselDetails();
  // Shows a vessel of the store, fills the panel for it and centres the view on it at the same scale.
  void CenterOnVessel(CVessel* vessel);
  // Stores the notes frame's text as the note of mmsi and closes the frame.
  void SaveUserNote(std::int32_t mmsi);
  // SaveUserNote for the vessel the frame edits: the selected one when the frame sits on this window,
  // else the ship particulars window's.
  void SaveNotesFrame();

  // The application's message filter (mainwindow/messagefilter.cpp): Esc, clicks outside the floating
  // frames, the search box, the show filter's dialogs and the wheel. True when the event is taken.
  bool AppMessage(QObject* target, QEvent* event);

  // Details panel and My Ships sheet (mainwindow/details.cpp).
  void lblD_DestClick();
  void lblDestChangeColor();
  void btnNotesClick();
  void popupRB_UserNoteClick();
  void actCopyToClipboardExecute();
  void actCopyAllToClipboardExecute();
  void cbMyShipsGroupsChange();
  void lstMyShipsDblClick();
  void btnManageMyShipsClick();
  void actAddToMyShipsExecute();
  void actShipInfoExecute();

  std::uint16_t selectedMid = 0;  // MID of the selected vessel (1099 for a SART)
  bool noteFromMenu = false;      // the notes frame was opened from the chart's pop-up menu

  // Chart switch: sender is one of the five chart entries of the chart menu. A chart that cannot be
  // loaded changes nothing (the current chart, its mode, ports and menu mark stay) and its reason is
  // shown.
  void btnClickLoadMap(QAction* sender);
  void actRefreshExecute();
  void actZoomInExecute();
  void actZoomOutExecute();
  void actZoomWindowExecute();
  void actZoomExtentsExecute();
  void actCADUpdateExecute();
  // The show filter; `sender` is the control that asked (chkSat skips the My Ships group check).
  void actShowSelectedOnlyExecute(QObject* sender = nullptr);
  // The Selection button (mainwindow/commands_selection.cpp): the selection window, then the button's
  // count of selected vessels and the show filter applied again.
  void InstallSelectionCommand();
  void actSelectionExecute();
  void ShowSelectionCount();
  // A press on "AIS Type" or "My Ships" opens its filter dialog first, at the top-left corner of the
  // show-filter group; true when the press is taken (mainwindow/messagefilter.cpp).
  bool ShowFilterPressed(QRadioButton* radio);
  void SetRefLabelsVisible(bool visible);
  // Hints, the selection button's caption, the notes frame's title and the search box's placeholder in
  // the current language (at the first activation and after a language switch).
  void TranslateHints();
  // A language item of ddmLanguage: the translator switches to the item's language (its object name).
  void ChangeLng(QAction* item);
  // The ticked entry of popupCoordinates becomes the coordinate format.
  void actChangeCoordinatesFormatExecute();
  // Ticks the entry of popupCoordinates that matches the coordinate format setting.
  void CheckCoordinatesEntry();

  // The global search box (mainwindow/commands_search.cpp). `sender` is the box (typing, and the timer
  // once the pause is over) or null (a change of the result frame's radio buttons: at once).
  void InstallGlobalSearch();
  void edtGlobalSearchChange(QObject* sender);
  void edtGlobalSearchEnter();
  void edtGlobalSearchExit();
  // True when the key was taken (Enter on a single result, Down into the results).
  bool edtGlobalSearchKeyDown(QKeyEvent* key);
  // The 20 ms timer's part: runs a typed search once its pause is over.
  void GlobalSearchTimerTick();
  QAction* actGlobalSearch = nullptr;  // Ctrl+F: the focus into the search box

  // Backup and restore of the configuration (mainwindow/commands_backup.cpp). A backup of My Ships
  // alone when `sender` is btnExportMS; a restore takes whatever the chosen backup holds.
  void InstallConfigBackup();
  void actExportSettignsExecute(QObject* sender);
  void actImportSettingsExecute(QObject* sender);
  // Reloads what a restored file feeds (settings, proxy, notes, My Ships).
  void ReloadRestoredFile(tdw::BackupFile restored);
  QAction* ddmExport = nullptr;  // "Backup Configuration"
  QAction* ddmImport = nullptr;  // "Restore Configuration"

  // The track command (mainwindow/commands_track.cpp): the selected vessel's track with its route to
  // the destination port, or (sender ddmTimeLine) its export; in history mode the vessel and time of
  // the position the ship particulars window showed.
  void actShipTrackExecute(QObject* sender = nullptr);
  // An entry of dropdownTrack: a period entry becomes the ticked one; then the track command runs
  // with the entry as sender.
  void actCheckDropDownTrackExecute(QAction* sender);
  // Ticks the period entry that the layer switches hold (after they were loaded).
  void applyTrackSwitches();
  // Tools menu and the chart pop-up's notification (mainwindow/commands_tools.cpp).
  void SetupToolsCommands();
  void actTrafficAnalysisExecute();
  void ddmTriggersClick();
  void popupRB_DefineTriggerClick();
  void actPortDatabaseExecute();
  QAction* actTrafficAnalysis = nullptr;
  QAction* ddmTrafficAnalysis = nullptr;
  QAction* ddmTriggers = nullptr;
  QAction* actPortDatabase = nullptr;
  QAction* ddmPortDataBase = nullptr;

  // Configure and Help menus (mainwindow/commands_settings.cpp).
  void SetupSettingsCommands();
  // Asks for the account name again after every refusal, until a good name or Cancel.
  void actUserAccountExecute();
  void actConnectionSettingsExecute();
  void actVisualizationSettingsExecute();
  void actQuickHelpExecute();
  void ddmOnlineHelpClick();
  void actChangeLogExecute();
  void actHomePageExecute();
  void actAboutExecute();
  QAction* actUserAccount = nullptr;
  QAction* ddmUserAccount = nullptr;
  QAction* actConnectionSettings = nullptr;
  QAction* ddmConnectionSettings = nullptr;
  QAction* actVisualizationSettings = nullptr;
  QAction* ddmVisualizationSettings = nullptr;
  QAction* actQuickHelp = nullptr;
  QAction* ddmHelp = nullptr;
  QAction* ddmOnlineHelp = nullptr;
  QAction* actChangeLog = nullptr;
  QAction* ddmChangeLog = nullptr;
  QAction* actHomePage = nullptr;
  QAction* ddmHomePage = nullptr;
  QAction* actAbout = nullptr;
  QAction* ddmAboutTDW = nullptr;

  // Favourite views and reference points (mainwindow/commands_places.cpp).
  void SetupPlacesCommands();
  // cmbFavorites from favoriteViews, in table order, nothing chosen (also favoriteViewsRefresh).
  void FillFavorites();
  void actSelectFavoriteExecute();
  void actNextViewExecute();
  void actPrevViewExecute();
  void actFavoritesExecute();
  void actRefPointsExecute();
  // lblRange and lblBearing with the hints of the active reference point, or "N/A" without one.
  void ShowRefPointLabels();
  QToolButton* btnFavorites = nullptr;
  QAction* actNextView = nullptr;
  QAction* actPrevView = nullptr;
  QAction* actFavorites = nullptr;
  QAction* actRefPoints = nullptr;

  // Pan keys, the chart pop-up's zoom, copy and measure entries, the screenshot and the dimming
  // (mainwindow/commands_chartmenu.cpp).
  void SetupChartMenuCommands();
  void actCopyCoordinatesExecute();
  void popupRB_MeasureFromShipClick();
  void actSaveScreenshotExecute();
  void btnDimClick();
  void DayClick();
  void NightClick();
  void MinDimClick();
  void MaxDimClick();
  QAction* actPanLeft = nullptr;
  QAction* actPanRight = nullptr;
  QAction* actPanUp = nullptr;
  QAction* actPanDown = nullptr;
  QAction* popupRB_ZoomIn = nullptr;
  QAction* popupRB_ZoomOut = nullptr;
  QAction* popupRB_ZoomExtents = nullptr;
  QAction* popupRB_CopyCoordinates = nullptr;
  QAction* actCopyCoordinates = nullptr;
  QAction* popupRB_MeasureFromShip = nullptr;
  QAction* actSaveScreenshot = nullptr;
  QAction* ddmSaveImage = nullptr;
  QMenu* popupDimControl = nullptr;
  QAction* Day = nullptr;
  QAction* Night = nullptr;
  QAction* MinDim = nullptr;
  QAction* MaxDim = nullptr;

  // Worker threads are running (tests and the chart switch look).
  bool UpdateThreadRunning() const;
  void StartUpdateThread();
  void StartLiveThread();
  // Stops and joins both worker threads (the hub stops delivering first, so no worker waits on us).
  void StopThreads();

  // Datagram buffers of live positions, rebuilt when the account name changes.
  void BuildPackets();
  std::vector<std::uint8_t> subscribePacket;
  std::vector<std::uint8_t> controlPacket;
  QString coordinatesText;

  // ---- components under their names --------------------------------------------------------------
  QWidget* pnlToolbar = nullptr;
  QToolButton* btnCharts = nullptr;
  QToolButton* btnTools = nullptr;
  QToolButton* btnConf = nullptr;
  QToolButton* btnHelp = nullptr;
  QMenu* dropdownCharts = nullptr;
  QMenu* dropdownTools = nullptr;
  QMenu* dropdownConfigure = nullptr;
  QMenu* dropdownHelp = nullptr;
  QMenu* ddmLanguage = nullptr;
  QAction* ddmWorldChart = nullptr;
  QAction* ddmOSM = nullptr;
  QAction* ddmOSMSimple = nullptr;
  QAction* ddmGmapSat = nullptr;
  QAction* ddmDanubeRiver = nullptr;
  QLineEdit* edtGlobalSearch = nullptr;
  QToolButton* btnZoomIn = nullptr;
  QToolButton* btnZoomOut = nullptr;
  QToolButton* btnZoomWindow = nullptr;
  QToolButton* btnZoomExtents = nullptr;
  QToolButton* btnRefresh = nullptr;

  QWidget* pnlChart = nullptr;

  QWidget* pnlTools = nullptr;
  QComboBox* cmbFavorites = nullptr;
  QToolButton* btnShipDetails = nullptr;
  QToolButton* btnChartDetails = nullptr;
  QMenu* dropdownShipDetails = nullptr;
  QMenu* dropdownChartDetails = nullptr;
  QAction* chkCaptions = nullptr;
  QAction* chkFlags = nullptr;
  QAction* chkDest = nullptr;
  QAction* chkCourse = nullptr;
  QAction* chkSpeed = nullptr;
  QAction* chkHazMat = nullptr;
  QAction* chkGrid = nullptr;
  QAction* chkPorts = nullptr;
  QAction* chkRouteing = nullptr;
  QAction* chkTWaters = nullptr;
  QGroupBox* grpShowOnly = nullptr;
  QRadioButton* chkAllShips = nullptr;
  QRadioButton* chkSelection = nullptr;
  QRadioButton* chkMyShips = nullptr;
  QRadioButton* chkFilter = nullptr;
  QCheckBox* chkSat = nullptr;
  QPushButton* btnSelection = nullptr;
  QTabWidget* pnlShipInfo = nullptr;
  QWidget* sheetShipInfo = nullptr;
  QWidget* sheetMyShips = nullptr;
  QLabel* imgThumb = nullptr;
  QPushButton* btnInfo = nullptr;
  QToolButton* btnTrack = nullptr;  // a click runs the track command, its arrow opens dropdownTrack
  QAction* actShipTrack = nullptr;
  QMenu* dropdownTrack = nullptr;
  QAction* chkTrackLast12 = nullptr;
  QAction* chkTrack1Day = nullptr;
  QAction* chkTrack3Day = nullptr;
  QAction* chkTrack1Week = nullptr;
  QAction* chkTrack2Weeks = nullptr;
  QAction* chkTrack1Month = nullptr;  // hidden
  QAction* ddmTimeLine = nullptr;     // the export
  // Details panel: caption and value labels (lblD_<field>).
  QLabel* lblD_Name = nullptr;
  QLabel* lblD_MMSI = nullptr;
  QLabel* lblD_IMO = nullptr;
  QLabel* lblD_CallSign = nullptr;
  QLabel* lblD_Type = nullptr;
  QLabel* lblD_Country = nullptr;
  QLabel* lblD_Status = nullptr;
  QLabel* lblSSSOG = nullptr;
  QLabel* lblSSCOG = nullptr;
  QLabel* lblSSHeading = nullptr;
  QLabel* lblSSLat = nullptr;
  QLabel* lblSSLon = nullptr;
  QLabel* lblD_Size = nullptr;
  QLabel* lblD_Draught = nullptr;
  QLabel* lblD_Dest = nullptr;
  QLabel* lblD_ETA = nullptr;
  QLabel* lblTimeStamp = nullptr;
  QLabel* lblSSROT = nullptr;
  QLabel* lblSBRG = nullptr;
  QLabel* lblSRNG = nullptr;
  QLabel* imgFlag = nullptr;
  QLabel* imgSat = nullptr;
  QToolButton* btnNotes = nullptr;
  QMenu* popupCopyToClipboard = nullptr;
  QAction* actCopyToClipboard = nullptr;
  QAction* actCopyAllToClipboard = nullptr;
  // The chart's pop-up menu and the entries the details panel enables.
  QMenu* popupRB = nullptr;
  QAction* popupRB_ShipTrack = nullptr;
  QAction* popupRB_ShipInfo = nullptr;
  QAction* popupRB_UserNote = nullptr;
  QAction* popupRB_AddToMyShips = nullptr;
  QAction* popupRB_DefineTrigger = nullptr;
  QComboBox* cbMyShipsGroups = nullptr;
  QListWidget* lstMyShips = nullptr;
  QPushButton* btnManageMyShips = nullptr;
  QPushButton* btnExportMS = nullptr;
  QPushButton* btnImportMS = nullptr;

  QWidget* sStatusBar1 = nullptr;
  QToolButton* btnDim = nullptr;
  QLabel* lblStatusLat = nullptr;
  QLabel* lblLatitude = nullptr;
  QLabel* lblStatusLon = nullptr;
  QLabel* lblLongitude = nullptr;
  // Menu of the latitude and longitude labels: the coordinate format.
  QMenu* popupCoordinates = nullptr;
  QAction* popupCoordinates0 = nullptr;  // "dd mm.mmm"
  QAction* popupCoordinates1 = nullptr;  // "dd mm ss.s"
  QAction* popupCoordinates2 = nullptr;  // "dd.ddddd"
  QLabel* lblBearingCaption = nullptr;
  QLabel* lblBearing = nullptr;
  QLabel* lblRangeCaption = nullptr;
  QLabel* lblRange = nullptr;
  QLabel* lblVisibleShips = nullptr;
  QLabel* lblSeparator = nullptr;
  QLabel* sbVessels = nullptr;
  QProgressBar* sbProgress = nullptr;
  QLabel* sbDownload = nullptr;
  QLabel* sbData = nullptr;

  QTimer* timerRefreshEvents = nullptr;
  QTimer* timerUDPPing = nullptr;
  QAction* actRefresh = nullptr;
  QAction* actZoomIn = nullptr;
  QAction* actZoomOut = nullptr;
  QAction* actZoomExtents = nullptr;
  QAction* actShipSearch = nullptr;
  QAction* actShowMyShipsOnly = nullptr;

  std::unique_ptr<tdw::UdpClient> udpClient;
  // How much of the vessels' placing one turn of the event loop takes (tests make it small).
  PlacingStepLimit placingStep;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kDetailCaptionWidth = 84;  // the caption column of the details panel
  void buildLayout();
  // What the chart code asks of this window (chart/charthost.h).
  void fillChartHost();
  void buildToolbar();
  void buildSidePanel();
  void buildStatusBar();
  void SetupDetailsPanel();
  void SetupTrackCommands();
  void FormActivate();
  void FormClose();
  // Writes to tdw.ini what the window holds only in memory until it closes: the view, the layer and
  // track switches, the monitor and the settings records.
  void StoreCurrentSettings();
  void FormDestroy();
  void pnlChartResize();
  void threadInitFormRun();
  void threadUpdateRun();
  void threadRealTimeUDPRun();
  // After every poll: the last-login mark, unless the close has signed it already.
  void signLastPoll();
  void timerUDPPingTimer();
  void timerRefreshEventsTimer();
  void PlaceVessels();
  // One step of the placing that PlaceVessels began; a later PlaceVessels makes a pending one a no-op.
  void PlaceVesselsStep(std::uint64_t generation);
  void LiveOn(bool serverChanged);
  void LiveOff();
  void KeepAlive();
  void VesselMoved(std::int64_t slot);
  void syncChartSwitches();
  void applyLayerSwitches();
  void setLight(QLabel* light, bool lit);
  void showServerError(int code);
  void loadRoutingPolygons();
  // The chart switch without its message: false, with the reason, when the chart cannot be loaded.
  bool switchChart(QAction* sender, QString& reason);

  // The clean-close mark of lastlogin.ini: once the close has written it, a poll that ends during the
  // close must not overwrite it.
  std::mutex lastLoginMutex_;
  bool lastLoginSigned_ = false;
  bool activated_ = false;
  bool closed_ = false;
  bool destroyed_ = false;
  TfrmSplash* startupSplash_ = nullptr;
  std::thread threadInitForm_;
  int shipInfoPanelHeight_ = 0;
  int viewRestoreState_ = 0;
  // A restored LastChart that is not the chart on screen: the chart of the next start, which opens it with
  // the restored edges. Until a chart is switched to, the close leaves the restored view alone.
  QString nextStartChart_;
  std::unique_ptr<LiveSubscription> liveSubscription_;
  VesselPlacingWalk placingWalk_;
  tdw::AppMessageFilter* appMessageFilter_ = nullptr;  // a child; on the application while this window lives
  QObject* copyMenuSource_ = nullptr;  // the label that opened popupCopyToClipboard
  std::uint32_t destColor_ = 3484708;  // lblD_Dest's colour: it tells the link's state
  // Declared after udpClient, which they use: they are destroyed (stopped) first.
  std::unique_ptr<tdw::PollLoop> pollLoop_;  // made at the first start, once the store exists
  std::unique_ptr<tdw::LiveLoop> liveLoop_;
};

extern TfrmMain* frmMain;
// Set when creating the drawing kit's engine failed: the window closes at its first activation.
extern bool cadInitFailed;
