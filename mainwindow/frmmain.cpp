#include "mainwindow/frmmain.h"

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "chart/chartpaint.h"
#include "chart/mousetools.h"
#include "chart/osmrender.h"
#include "chart/tiledownloader.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/inifiles.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/snapshot.h"
#include "core/startup.h"
#include "core/tilecoords.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "core/webupdater.h"
#include "mainwindow/frameatondetails.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/framenotes.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/frmpersonalmessage.h"
#include "mainwindow/frmsplash.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/formlist.h"
#include "mainwindow/mainchart.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/vesseldetails.h"
#include "platform/cad/cad.h"
#include "platform/codepage.h"
#include "platform/hub.h"
#include "platform/screensaver.h"
#include "platform/udpclient.h"
#include "platform/jpeg.h"
#include "platform/gcctime.h"
#include "platform/memorystream.h"
#include "core/wire.h"
#include "tools/frmselection.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QGridLayout>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

#include <chrono>
#include <random>

TfrmMain* frmMain = nullptr;
bool cadInitFailed = false;

namespace {

using namespace std::chrono_literals;

constexpr int kRouteingBorderColor = 92;
constexpr int kRouteingFillColor = 93;

QString tr_(const char* key) { return translateText(QString::fromLatin1(key)); }

int random04() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 4)(gen);
}

// Sleeps in 20 ms steps so that a stop request is seen quickly; false when stopped.
bool sleepUnlessStopped(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
  const auto end = std::chrono::steady_clock::now() + total;
  while (!stop.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(20ms, end - now));
  }
  return false;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  return b;
}

QAction* makeAction(QObject* parent, const char* name, const QString& text, bool checkable = false,
                    bool checked = false) {
  auto* a = new QAction(text, parent);
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  a->setChecked(checked);
  return a;
}

}  // namespace

// ---- the chart code's requests of the main window ------------------------------------------------

void ShowSplashProgress(const QString& text) {
  if (!frmMain) return;
  if (auto* splash = frmMain->findChild<TfrmSplash*>(); splash && splash->isVisible()) {
    splash->SetText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void SetVisibleShipsLabels(const QString& separator, const QString& count) {
  if (!frmMain || !frmMain->lblSeparator) return;
  frmMain->lblSeparator->setText(separator);
  frmMain->lblVisibleShips->setText(count);
}

// ---- construction ---------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner), liveSubscription_(std::make_unique<LiveSubscription>()) {
  frmMain = this;  // the second phase below reaches this window through the global
  setObjectName(QStringLiteral("frmMain"));
  setMinimumSize(993, 720);
  resize(1280, 800);
  buildLayout();

  // 2. The drawing kit's engine; without it nothing else is set up and the window closes when shown.
  if (!CreateCadEngine()) {
    cadInitFailed = true;
    return;
  }

  // 5. Client identity, sent with every request.
  params.userKey = QString::fromLatin1(tdw::build::UserKey);
  params.feedKeyByte = FeedKeyByteFor(params.userKey);
  screenText = QStringLiteral("1920 x 1080");
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    screenText = QStringLiteral("%1 x %2").arg(s->size().width()).arg(s->size().height());
  }
  struct sysinfo si {};
  QString& memTotal = memTotalText;
  QString& memAvail = memAvailText;
  memTotal = memAvail = QStringLiteral("0");
  if (sysinfo(&si) == 0) {
    const auto unit = static_cast<std::uint64_t>(si.mem_unit ? si.mem_unit : 1);
    memTotal = QString::number((static_cast<std::uint64_t>(si.totalram) * unit) >> 20);
    memAvail = QString::number(((static_cast<std::uint64_t>(si.freeram) + si.bufferram) * unit) >> 20);
  }

  // A main window made after an earlier one was destroyed in the same process (tests) starts the hub afresh.
  if (tdw::MessageHub::instance().shuttingDown()) tdw::MessageHub::instance().resetForTesting();
  tdw::MessageHub::instance().setHandler(
      [this](const tdw::HubMessage& m) { OnNotify(m.code, m.value, m.payload); });

  // 6. The splash: the start-up thread sends the second phase, which runs inside the splash's loop.
  startupSplash_ = new TfrmSplash(this);
  threadInitForm_ = std::thread([this] { threadInitFormRun(); });
  startupSplash_->exec();
  if (threadInitForm_.joinable()) threadInitForm_.join();
  delete startupSplash_;
  startupSplash_ = nullptr;
  if (tdw::StartupFailed()) return;

  FitThumbnail();
  BuildPackets();
  if (!UpdateThreadRunning()) StartUpdateThread();
  StartLiveThread();
  if (frameAtonDetails) frameAtonDetails->setParent(this, frameAtonDetails->windowFlags() & ~Qt::Window);
  if (frameAtonDetails) frameAtonDetails->hide();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::threadInitFormRun() {
  // Wait until the splash is showing (its flag is only read here; a late answer only delays the start).
  for (int i = 0; i < 500; ++i) {
    bool shown = false;
    QMetaObject::invokeMethod(
        qApp, [&] { shown = startupSplash_ && startupSplash_->isVisible(); }, Qt::BlockingQueuedConnection);
    if (shown) break;
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(300ms);
  tdw::MessageHub::instance().send(ncStartup, 0);
  QMetaObject::invokeMethod(qApp, [this] {
    if (startupSplash_) startupSplash_->CloseRequested = true;
  });
}

void TfrmMain::OnStartup(std::int64_t value) {
  if (value != 0) return;
  tdw::InhibitScreenSaver(true);
  setWindowTitle(ApplicationTitle());
  shipInfoPanelHeight_ = pnlShipInfo->height();
  ShowSplashProgress(tr_("tSplashInit"));
  try {
    StartupInit();
  } catch (const std::exception& e) {
    tdw::SetStartupFailure(QString::fromUtf8(e.what()));
  } catch (...) {
    tdw::SetStartupFailure(QString());
  }
  if (tdw::StartupFailed()) {
    if (startupSplash_) startupSplash_->CloseRequested = true;
    return;
  }
  BuildPackets();  // live positions may start as soon as the chart first paints
  LoadGraphicFromResource(noPhotoThumb, QStringLiteral("ICON_NOPHOTOTHUMB"));
  LoadGraphicFromResource(noPhotoImage, QStringLiteral("ICON_NOPHOTO"));
  applyLayerSwitches();
  ShowSplashProgress(tr_("tSplashReg"));
  if (!CreateCadWindow(pnlChart, 0, 0, std::max(1, pnlChart->width()), std::max(1, pnlChart->height()))) {
    std::exit(1);
  }
  CheckCoordinatesEntry();
  if (QWidget* w = CadWndGetWidget(cadWindow)) {
    auto* layout = new QVBoxLayout(pnlChart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
    pnlChart->installEventFilter(this);
  }
  if (!vessels) vessels = new CVessels();  // lives until the process ends
  CreateHttpClients(true);
  ShowSplashProgress(tr_("tSplashChartLoad") + QStringLiteral(" 20%"));
  const QString chart = params.chartType.get();
  QAction* entry = ddmWorldChart;
  if (chart == QLatin1String("danube")) entry = ddmDanubeRiver;
  else if (chart == QLatin1String("OSM")) entry = ddmOSM;
  else if (chart == QLatin1String("OSMSIMPLE")) entry = ddmOSMSimple;
  else if (chart == QLatin1String("GOOGLESAT")) entry = ddmGmapSat;
  btnClickLoadMap(entry);
  ShowSplashProgress(tr_("tSplashStart"));
}

// ---- layout ---------------------------------------------------------------------------------------

void TfrmMain::buildLayout() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("pnlClient"));
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  buildToolbar();
  v->addWidget(pnlToolbar);
  auto* h = new QHBoxLayout();
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  pnlChart = new QWidget(central);
  pnlChart->setObjectName(QStringLiteral("pnlChart"));
  pnlChart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  h->addWidget(pnlChart, 1);
  buildSidePanel();
  h->addWidget(pnlTools);
  v->addLayout(h, 1);
  buildStatusBar();
  v->addWidget(sStatusBar1);
  setCentralWidget(central);

  timerRefreshEvents = new QTimer(this);
  timerRefreshEvents->setObjectName(QStringLiteral("timerRefreshEvents"));
  timerRefreshEvents->setInterval(20);
  connect(timerRefreshEvents, &QTimer::timeout, this, [this] { tdw::guarded([this] { timerRefreshEventsTimer(); }); });
  timerRefreshEvents->start();
  timerUDPPing = new QTimer(this);
  timerUDPPing->setObjectName(QStringLiteral("timerUDPPing"));
  timerUDPPing->setInterval(15000);
  connect(timerUDPPing, &QTimer::timeout, this, [this] { timerUDPPingTimer(); });
  udpClient = std::make_unique<tdw::UdpClient>();
}

void TfrmMain::buildToolbar() {
  pnlToolbar = new QWidget(this);
  pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
  pnlToolbar->setFixedHeight(38);
  auto* h = new QHBoxLayout(pnlToolbar);
  h->setContentsMargins(4, 2, 4, 2);

  btnCharts = makeToolButton(pnlToolbar, "btnCharts", QStringLiteral("Charts"));
  dropdownCharts = new QMenu(btnCharts);
  dropdownCharts->setObjectName(QStringLiteral("dropdownCharts"));
  ddmWorldChart = makeAction(this, "ddmWorldChart", QStringLiteral("World chart"));
  ddmOSM = makeAction(this, "ddmOSM", QStringLiteral("Street map"));
  ddmOSMSimple = makeAction(this, "ddmOSMSimple", QStringLiteral("Simple street map"));
  ddmOSMSimple->setVisible(false);
  ddmGmapSat = makeAction(this, "ddmGmapSat", QStringLiteral("Satellite"));
  ddmDanubeRiver = makeAction(this, "ddmDanubeRiver", QStringLiteral("Danube river"));
  for (QAction* a : {ddmWorldChart, ddmOSM, ddmOSMSimple, ddmGmapSat, ddmDanubeRiver}) {
    dropdownCharts->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { btnClickLoadMap(a); });
  }
  btnCharts->setMenu(dropdownCharts);
  btnCharts->setPopupMode(QToolButton::InstantPopup);

  btnTools = makeToolButton(pnlToolbar, "btnTools", QStringLiteral("Tools"));
  dropdownTools = new QMenu(btnTools);
  dropdownTools->setObjectName(QStringLiteral("dropdownTools"));
  btnTools->setMenu(dropdownTools);
  btnTools->setPopupMode(QToolButton::InstantPopup);
  btnConf = makeToolButton(pnlToolbar, "btnConf", QStringLiteral("Configure"));
  dropdownConfigure = new QMenu(btnConf);
  dropdownConfigure->setObjectName(QStringLiteral("dropdownConfigure"));
  ddmLanguage = dropdownConfigure->addMenu(QStringLiteral("Language"));
  ddmLanguage->setObjectName(QStringLiteral("ddmLanguage"));
  btnConf->setMenu(dropdownConfigure);
  btnConf->setPopupMode(QToolButton::InstantPopup);
  btnHelp = makeToolButton(pnlToolbar, "btnHelp", QStringLiteral("Help"));
  dropdownHelp = new QMenu(btnHelp);
  dropdownHelp->setObjectName(QStringLiteral("dropdownHelp"));
  btnHelp->setMenu(dropdownHelp);
  btnHelp->setPopupMode(QToolButton::InstantPopup);

  edtGlobalSearch = new QLineEdit(pnlToolbar);
  edtGlobalSearch->setObjectName(QStringLiteral("edtGlobalSearch"));
  edtGlobalSearch->setPlaceholderText(QStringLiteral("Search vessels and ports"));
  edtGlobalSearch->setMaximumWidth(260);

  btnZoomIn = makeToolButton(pnlToolbar, "btnZoomIn", QStringLiteral("+"));
  btnZoomOut = makeToolButton(pnlToolbar, "btnZoomOut", QStringLiteral("\u2212"));
  btnZoomWindow = makeToolButton(pnlToolbar, "btnZoomWindow", QStringLiteral("Window"));
  btnZoomExtents = makeToolButton(pnlToolbar, "btnZoomExtents", QStringLiteral("All"));
  btnRefresh = makeToolButton(pnlToolbar, "btnRefresh", QStringLiteral("Refresh"));

  actRefresh = makeAction(this, "actRefresh", QStringLiteral("Refresh"));
  actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  actZoomIn = makeAction(this, "actZoomIn", QStringLiteral("Zoom in"));
  actZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
  actZoomOut = makeAction(this, "actZoomOut", QStringLiteral("Zoom out"));
  actZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  actZoomExtents = makeAction(this, "actZoomExtents", QStringLiteral("Whole chart"));
  actZoomExtents->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  for (QAction* a : {actRefresh, actZoomIn, actZoomOut, actZoomExtents}) addAction(a);
  connect(actRefresh, &QAction::triggered, this, [this] { actRefreshExecute(); });
  connect(actZoomIn, &QAction::triggered, this, [this] { actZoomInExecute(); });
  connect(actZoomOut, &QAction::triggered, this, [this] { actZoomOutExecute(); });
  connect(actZoomExtents, &QAction::triggered, this, [this] { actZoomExtentsExecute(); });
  connect(btnRefresh, &QToolButton::clicked, this, [this] { actRefreshExecute(); });
  connect(btnZoomIn, &QToolButton::clicked, this, [this] { actZoomInExecute(); });
  connect(btnZoomOut, &QToolButton::clicked, this, [this] { actZoomOutExecute(); });
  connect(btnZoomWindow, &QToolButton::clicked, this, [this] { actZoomWindowExecute(); });
  connect(btnZoomExtents, &QToolButton::clicked, this, [this] { actZoomExtentsExecute(); });

  h->addWidget(btnCharts);
  h->addWidget(btnTools);
  h->addWidget(btnConf);
  h->addWidget(btnHelp);
  h->addSpacing(12);
  h->addWidget(edtGlobalSearch, 1);
  h->addStretch(1);
  for (QToolButton* b : {btnZoomIn, btnZoomOut, btnZoomWindow, btnZoomExtents, btnRefresh}) h->addWidget(b);
}

void TfrmMain::buildSidePanel() {
  pnlTools = new QWidget(this);
  pnlTools->setObjectName(QStringLiteral("pnlTools"));
  pnlTools->setFixedWidth(260);
  auto* v = new QVBoxLayout(pnlTools);
  v->setContentsMargins(4, 4, 4, 4);

  auto* grpView = new QGroupBox(QStringLiteral("View / Details"), pnlTools);
  grpView->setObjectName(QStringLiteral("grpView"));
  auto* gv = new QVBoxLayout(grpView);
  cmbFavorites = new QComboBox(grpView);
  cmbFavorites->setObjectName(QStringLiteral("cmbFavorites"));
  gv->addWidget(cmbFavorites);
  auto* row = new QHBoxLayout();
  btnShipDetails = makeToolButton(grpView, "btnShipDetails", QStringLiteral("Vessels"));
  btnChartDetails = makeToolButton(grpView, "btnChartDetails", QStringLiteral("Chart"));
  dropdownShipDetails = new QMenu(btnShipDetails);
  dropdownShipDetails->setObjectName(QStringLiteral("dropdownShipDetails"));
  dropdownChartDetails = new QMenu(btnChartDetails);
  dropdownChartDetails->setObjectName(QStringLiteral("dropdownChartDetails"));
  chkCaptions = makeAction(this, "chkCaptions", QStringLiteral("Names"), true, true);
  chkFlags = makeAction(this, "chkFlags", QStringLiteral("Flags"), true, true);
  chkDest = makeAction(this, "chkDest", QStringLiteral("Destinations"), true, false);
  chkCourse = makeAction(this, "chkCourse", QStringLiteral("Courses"), true, false);
  chkSpeed = makeAction(this, "chkSpeed", QStringLiteral("Speeds"), true, false);
  chkHazMat = makeAction(this, "chkHazMat", QStringLiteral("Hazardous cargo"), true, false);
  for (QAction* a : {chkCaptions, chkFlags, chkDest, chkCourse, chkSpeed, chkHazMat}) {
    dropdownShipDetails->addAction(a);
    connect(a, &QAction::toggled, this, [this] { actCADUpdateExecute(); });
  }
  chkGrid = makeAction(this, "chkGrid", QStringLiteral("Grid"), true, false);
  chkPorts = makeAction(this, "chkPorts", QStringLiteral("Ports"), true, true);
  chkRouteing = makeAction(this, "chkRouteing", QStringLiteral("Routeing"), true, true);
  chkTWaters = makeAction(this, "chkTWaters", QStringLiteral("Territorial waters"), true, false);
  for (QAction* a : {chkGrid, chkPorts, chkRouteing, chkTWaters}) {
    dropdownChartDetails->addAction(a);
    connect(a, &QAction::toggled, this, [this] { actCADUpdateExecute(); });
  }
  btnShipDetails->setMenu(dropdownShipDetails);
  btnShipDetails->setPopupMode(QToolButton::InstantPopup);
  btnChartDetails->setMenu(dropdownChartDetails);
  btnChartDetails->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(btnShipDetails);
  row->addWidget(btnChartDetails);
  gv->addLayout(row);
  v->addWidget(grpView);

  grpShowOnly = new QGroupBox(QStringLiteral("Show ..."), pnlTools);
  grpShowOnly->setObjectName(QStringLiteral("grpShowOnly"));
  auto* gs = new QGridLayout(grpShowOnly);  // two columns: the panel keeps its height for the details
  chkAllShips = new QRadioButton(QStringLiteral("All vessels"), grpShowOnly);
  chkAllShips->setObjectName(QStringLiteral("chkAllShips"));
  chkAllShips->setChecked(true);
  chkSelection = new QRadioButton(QStringLiteral("Selected"), grpShowOnly);
  chkSelection->setObjectName(QStringLiteral("chkSelection"));
  chkMyShips = new QRadioButton(QStringLiteral("My Ships"), grpShowOnly);
  chkMyShips->setObjectName(QStringLiteral("chkMyShips"));
  chkFilter = new QRadioButton(QStringLiteral("AIS Type"), grpShowOnly);
  chkFilter->setObjectName(QStringLiteral("chkFilter"));
  chkSat = new QCheckBox(QStringLiteral("Satellite positions"), grpShowOnly);
  chkSat->setObjectName(QStringLiteral("chkSat"));
  chkSat->setChecked(true);
  btnSelection = new QPushButton(QStringLiteral("Selection..."), grpShowOnly);
  btnSelection->setObjectName(QStringLiteral("btnSelection"));
  gs->addWidget(chkAllShips, 0, 0);
  gs->addWidget(chkSelection, 0, 1);
  gs->addWidget(chkMyShips, 1, 0);
  gs->addWidget(chkFilter, 1, 1);
  gs->addWidget(chkSat, 2, 0, 1, 2);
  gs->addWidget(btnSelection, 3, 0, 1, 2);
  for (QRadioButton* r : {chkAllShips, chkSelection, chkMyShips, chkFilter}) {
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) actShowSelectedOnlyExecute();
    });
  }
  connect(chkSat, &QCheckBox::toggled, this, [this] { actShowSelectedOnlyExecute(); });
  v->addWidget(grpShowOnly);

  pnlShipInfo = new QTabWidget(pnlTools);
  pnlShipInfo->setObjectName(QStringLiteral("pnlShipInfo"));
  sheetShipInfo = new QWidget(pnlShipInfo);
  sheetShipInfo->setObjectName(QStringLiteral("sheetShipInfo"));
  auto* d = new QVBoxLayout(sheetShipInfo);
  d->setContentsMargins(4, 4, 4, 4);
  d->setSpacing(1);
  imgThumb = makeLabel(sheetShipInfo, "imgThumb");
  imgThumb->setFixedSize(200, 130);
  imgThumb->setAlignment(Qt::AlignCenter);
  imgThumb->setVisible(false);
  d->addWidget(imgThumb);
  auto detail = [&](QLabel*& value, const char* name, const char* caption) {
    auto* line = new QHBoxLayout();
    auto* cap = makeLabel(sheetShipInfo, (QByteArray(name) + "Caption").constData(), QString::fromUtf8(caption));
    cap->setMinimumWidth(kDetailCaptionWidth);
    value = makeLabel(sheetShipInfo, name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(cap);
    line->addWidget(value, 1);
    d->addLayout(line);
  };
  detail(lblD_Name, "lblD_Name", "Name");
  detail(lblD_MMSI, "lblD_MMSI", "MMSI");
  detail(lblD_IMO, "lblD_IMO", "IMO");
  detail(lblD_CallSign, "lblD_CallSign", "Call sign");
  detail(lblD_Type, "lblD_Type", "Type");
  detail(lblD_Flag, "lblD_Flag", "Flag");
  detail(lblD_Status, "lblD_Status", "Status");
  detail(lblD_Speed, "lblD_Speed", "Speed");
  detail(lblD_Course, "lblD_Course", "Course");
  detail(lblD_Heading, "lblD_Heading", "Heading");
  detail(lblD_Lat, "lblD_Lat", "Latitude");
  detail(lblD_Lon, "lblD_Lon", "Longitude");
  detail(lblD_Dimensions, "lblD_Dimensions", "Size");
  detail(lblD_Draught, "lblD_Draught", "Draught");
  detail(lblD_Destination, "lblD_Destination", "Destination");
  detail(lblD_ETA, "lblD_ETA", "ETA");
  detail(lblD_Received, "lblD_Received", "Received");
  auto* buttons = new QHBoxLayout();
  btnInfo = new QPushButton(QStringLiteral("Info"), sheetShipInfo);
  btnInfo->setObjectName(QStringLiteral("btnInfo"));
  btnTrack = new QPushButton(QStringLiteral("Track"), sheetShipInfo);
  btnTrack->setObjectName(QStringLiteral("btnTrack"));
  buttons->addWidget(btnInfo);
  buttons->addWidget(btnTrack);
  d->addLayout(buttons);
  d->addStretch(1);
  // On a low screen the rows scroll rather than run over the thumbnail.
  auto* scroll = new QScrollArea(pnlShipInfo);
  scroll->setObjectName(QStringLiteral("scrollShipInfo"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(sheetShipInfo);
  pnlShipInfo->addTab(scroll, QStringLiteral("Details"));

  sheetMyShips = new QWidget(pnlShipInfo);
  sheetMyShips->setObjectName(QStringLiteral("sheetMyShips"));
  auto* m = new QVBoxLayout(sheetMyShips);
  cbMyShipsGroups = new QComboBox(sheetMyShips);
  cbMyShipsGroups->setObjectName(QStringLiteral("cbMyShipsGroups"));
  lstMyShips = new QListWidget(sheetMyShips);
  lstMyShips->setObjectName(QStringLiteral("lstMyShips"));
  btnManageMyShips = new QPushButton(QStringLiteral("Manage..."), sheetMyShips);
  btnManageMyShips->setObjectName(QStringLiteral("btnManageMyShips"));
  btnExportMS = new QPushButton(QStringLiteral("Export..."), sheetMyShips);
  btnExportMS->setObjectName(QStringLiteral("btnExportMS"));
  btnImportMS = new QPushButton(QStringLiteral("Import..."), sheetMyShips);
  btnImportMS->setObjectName(QStringLiteral("btnImportMS"));
  m->addWidget(cbMyShipsGroups);
  m->addWidget(lstMyShips, 1);
  m->addWidget(btnManageMyShips);
  auto* io = new QHBoxLayout();
  io->addWidget(btnExportMS);
  io->addWidget(btnImportMS);
  m->addLayout(io);
  pnlShipInfo->addTab(sheetMyShips, QStringLiteral("My Ships"));
  v->addWidget(pnlShipInfo, 1);
  SetupDetailsPanel();
}

void TfrmMain::buildStatusBar() {
  sStatusBar1 = new QWidget(this);
  sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
  sStatusBar1->setFixedHeight(22);
  auto* h = new QHBoxLayout(sStatusBar1);
  h->setContentsMargins(4, 0, 4, 0);
  btnDim = makeToolButton(sStatusBar1, "btnDim", QStringLiteral("\u263C"));
  lblStatusLat = makeLabel(sStatusBar1, "lblStatusLat", QStringLiteral("Lat:"));
  lblLatitude = makeLabel(sStatusBar1, "lblLatitude");
  lblLatitude->setMinimumWidth(100);
  lblStatusLon = makeLabel(sStatusBar1, "lblStatusLon", QStringLiteral("Lon:"));
  lblLongitude = makeLabel(sStatusBar1, "lblLongitude");
  lblLongitude->setMinimumWidth(110);
  popupCoordinates = new QMenu(this);
  popupCoordinates->setObjectName(QStringLiteral("popupCoordinates"));
  auto* formats = new QActionGroup(popupCoordinates);
  popupCoordinates0 = makeAction(this, "popupCoordinates0", QStringLiteral("dd mm.mmm"), true, true);
  popupCoordinates1 = makeAction(this, "popupCoordinates1", QStringLiteral("dd mm ss.s"), true);
  popupCoordinates2 = makeAction(this, "popupCoordinates2", QStringLiteral("dd.ddddd"), true);
  for (QAction* a : {popupCoordinates0, popupCoordinates1, popupCoordinates2}) {
    formats->addAction(a);
    popupCoordinates->addAction(a);
    connect(a, &QAction::triggered, this, [this] { actChangeCoordinatesFormatExecute(); });
  }
  for (QLabel* l : {lblStatusLat, lblLatitude, lblStatusLon, lblLongitude}) {
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(l, &QWidget::customContextMenuRequested, this,
            [this, l](const QPoint& at) { popupCoordinates->popup(l->mapToGlobal(at)); });
  }
  lblBearingCaption = makeLabel(sStatusBar1, "lblBearingCaption", QStringLiteral("BRG:"));
  lblBearing = makeLabel(sStatusBar1, "lblBearing");
  lblRangeCaption = makeLabel(sStatusBar1, "lblRangeCaption", QStringLiteral("RNG:"));
  lblRange = makeLabel(sStatusBar1, "lblRange");
  lblVisibleShips = makeLabel(sStatusBar1, "lblVisibleShips");
  lblSeparator = makeLabel(sStatusBar1, "lblSeparator");
  sbVessels = makeLabel(sStatusBar1, "sbVessels", QStringLiteral("0"));
  sbProgress = new QProgressBar(sStatusBar1);
  sbProgress->setObjectName(QStringLiteral("sbProgress"));
  sbProgress->setFixedWidth(120);
  sbProgress->setTextVisible(false);
  sbProgress->setRange(0, 1);
  sbDownload = makeLabel(sStatusBar1, "sbDownload");
  sbData = makeLabel(sStatusBar1, "sbData");
  for (QLabel* light : {sbDownload, sbData}) {
    light->setFixedSize(12, 12);
    setLight(light, false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{btnDim, lblStatusLat, lblLatitude, lblStatusLon, lblLongitude,
                                                    lblBearingCaption, lblBearing, lblRangeCaption, lblRange}) {
    h->addWidget(w);
  }
  h->addStretch(1);
  for (QWidget* w : std::initializer_list<QWidget*>{lblVisibleShips, lblSeparator, sbVessels, sbProgress, sbDownload,
                                                    sbData}) {
    h->addWidget(w);
  }
}

void TfrmMain::setLight(QLabel* light, bool lit) {
  // The 20 ms timer dims the receive light on every tick: restyle only when the state changes.
  const QVariant state = light->property("lit");
  if (state.isValid() && state.toBool() == lit) return;
  light->setProperty("lit", lit);
  // Lit: full green; dimmed: the same light blended 80 towards the panel.
  light->setStyleSheet(lit ? QStringLiteral("background:#22c232;border-radius:6px;")
                           : QStringLiteral("background:#3c5a40;border-radius:6px;"));
}

// ---- activation, resize, close, destroy ----------------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [this] { tdw::guarded([this] { FormActivate(); }); });
  }
}

void TfrmMain::FormActivate() {
  if (cadInitFailed) {
    close();
    return;
  }
  const auto screens = QGuiApplication::screens();
  if (settings.monitor >= 0 && settings.monitor < screens.size()) {
    move(screens[settings.monitor]->geometry().topLeft());
  }
  if (frameDimScreen) frameDimScreen->trackBar->setValue(settings.dimScreen);
  if (translator) translator->TranslateForms();
  TranslateHints();
  // Language menu from the translator's list; the current language is the bold item.
  if (translator && ddmLanguage) {
    ddmLanguage->clear();
    bool first = true;
    for (const TLang& lang : translator->Languages) {
      QAction* item = ddmLanguage->addAction(lang.caption);
      item->setObjectName(lang.file);
      if (const int mid = FindCountryByISO(lang.flag); mid >= 0 && CountryTable[static_cast<std::size_t>(mid)]) {
        const QImage& flag = CountryTable[static_cast<std::size_t>(mid)]->flag;
        if (!flag.isNull()) item->setIcon(QIcon(QPixmap::fromImage(flag)));
      }
      QFont f = item->font();
      f.setBold(lang.file == translator->Code);
      item->setFont(f);
      connect(item, &QAction::triggered, this, [this, item] { tdw::guarded([this, item] { ChangeLng(item); }); });
      if (first) ddmLanguage->addSeparator();
      first = false;
    }
  }
  showMaximized();
  QCoreApplication::processEvents();

  // Restore the last view.
  if (cadDrawing != 0) {
    double l = 1, r = 2, t = 2, b = 1;
    std::int32_t z = -1;
    LoadLastChartPosition(l, r, t, b, z);
    viewRestoreState_ = 1;
    const double el = CadGetExtentLeft(cadDrawing), er = CadGetExtentRight(cadDrawing);
    const double et = CadGetExtentTop(cadDrawing), eb = CadGetExtentBottom(cadDrawing);
    if (std::abs(r - l) > 500 && std::abs(t - b) > 500 && el < l && er > r && et > t && eb < b) {
      if (tileMode && z > -1) {
        const double lat = (YToLat(t, 0) + YToLat(b, 0)) / 2;
        const double lon = (XToLon(l, 0) + XToLon(r, 0)) / 2;
        ZoomToTileRect(lat, lon, z);
      } else {
        CadViewRect(cadDrawing, cadWindow, l, b, r, t);
      }
    } else {
      ZoomToWorld();
    }
    chartRedrawPending = true;
  }
  if (params.changeLogChanged && frmChangeLog) frmChangeLog->exec();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlChart && event->type() == QEvent::Resize) tdw::guarded([this] { pnlChartResize(); });
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (imgThumb && shipInfoPanelHeight_ > 0) imgThumb->setVisible(height() > 719);
}

void TfrmMain::pnlChartResize() {
  if (cadWindow == 0) return;
  int w = 0, h = 0;
  if (!CadGetWindowSize(cadWindow, &w, &h) || w <= 0 || h <= 0) return;
  const int zoom = TileZoom;
  double l = 0, b = 0, r = 0, t = 0;
  if (viewRestoreState_ > 0) {
    CadGetWinRect(cadDrawing, &l, &b, &r, &t);
    viewRestoreState_ = 2;
  }
  CadWndResize(cadWindow, 0, 0, pnlChart->width(), pnlChart->height());
  if (tileMode && viewRestoreState_ == 2) {
    const double lat = YToLat((t + b) / 2, 0);
    const double lon = XToLon((l + r) / 2, 0);
    ZoomToTileRect(lat, lon, zoom);
  }
  if (frameErrorMessage && frameErrorMessage->Shown()) showServerError(-2);
  chartRedrawPending = true;
}

void TfrmMain::FitThumbnail() {
  if (height() >= 720 && imgThumb && !imgThumb->isVisible()) imgThumb->setVisible(true);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  FormClose();
  QMainWindow::closeEvent(event);
}

void TfrmMain::FormClose() {
  if (cadInitFailed || closed_) return;
  closed_ = true;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    if (screens[i]->geometry().contains(geometry().center())) settings.monitor = i;
  }
  setWindowTitle(windowTitle() + QStringLiteral(" Closing"));
  hide();
  if (cadDrawing != 0) {
    double l = 0, b = 0, r = 0, t = 0;
    if (CadGetWinRect(cadDrawing, &l, &b, &r, &t)) SaveLastChartPosition(l, r, t, b, tileMode ? TileZoom.load() : -1);
  }
  layerSwitches.chkGrid = chkGrid->isChecked();
  layerSwitches.chkPorts = chkPorts->isChecked();
  layerSwitches.chkRouteing = chkRouteing->isChecked();
  layerSwitches.chkTWaters = chkTWaters->isChecked();
  layerSwitches.chkCaptions = chkCaptions->isChecked();
  layerSwitches.chkFlags = chkFlags->isChecked();
  layerSwitches.chkDest = chkDest->isChecked();
  layerSwitches.chkCourse = chkCourse->isChecked();
  layerSwitches.chkSpeed = chkSpeed->isChecked();
  layerSwitches.chkHazMat = chkHazMat->isChecked();
  SaveLayerSwitches();
  SaveNotes();
  SaveSettings();
  std::lock_guard lock(lastLoginMutex_);
  lastLoginSigned_ = true;
  SignLastLogin();
}

void TfrmMain::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (threadInitForm_.joinable()) threadInitForm_.join();
  if (cadInitFailed) return;
  tdw::InhibitScreenSaver(false);
  // Senders blocked in the hub are released first, so no worker waits on this thread while it joins.
  tdw::MessageHub::instance().beginShutdown();
  tdw::AbortLauncherUpdate();
  DisconnectHttpClients();
  StopThreads();
  tdw::MessageHub::instance().setHandler({});  // nothing queued may reach this window once it is gone
  delete TileRenderer;
  TileRenderer = nullptr;
  if (!params.exeFolder.isEmpty()) TrimTileCache(params.exeFolder + QStringLiteral("cache/"));
}

// ---- worker threads -------------------------------------------------------------------------------

void TfrmMain::StartUpdateThread() {
  if (threadUpdate_.joinable()) return;
  stopUpdate_ = false;
  threadUpdate_ = std::thread([this] { threadUpdateRun(); });
}

void TfrmMain::StartLiveThread() {
  if (threadRealTimeUDP_.joinable()) return;
  stopLive_ = false;
  threadRealTimeUDP_ = std::thread([this] { threadRealTimeUDPRun(); });
}

void TfrmMain::StopThreads() {
  stopUpdate_ = true;
  stopLive_ = true;
  if (threadUpdate_.joinable()) threadUpdate_.join();
  if (threadRealTimeUDP_.joinable()) threadRealTimeUDP_.join();
}

void TfrmMain::threadUpdateRun() {
  auto& hub = tdw::MessageHub::instance();
  tdw::MemoryStream stream;
  while (!stopUpdate_) {
    while (downloadBusy && !stopUpdate_) std::this_thread::sleep_for(20ms);
    // Countdown: one code 5 a second, N-1 down to 0, then the poll.
    for (;;) {
      const std::int32_t left = secondsToUpdate.fetch_sub(1) - 1;
      if (left < 0 || stopUpdate_) break;
      while (!stopUpdate_ && filterDialogOpen) std::this_thread::sleep_for(20ms);
      hub.post(ncCountdownPosition, left);
      if (!sleepUnlessStopped(stopUpdate_, 1000ms)) break;
    }
    if (stopUpdate_) break;

    if (FullSnapshotDue(params.lastUpdate, params.feedRate, firstUpdateTime)) {
      firstUpdateTime = 0;
      params.lastUpdate = 0;
    }
    if (!hub.send(ncDownloadBusy, 0)) break;
    if (FetchSnapshot(stream)) {
      vessels->LoadSnapshot(stream);
      if (firstUpdateTime < 1) firstUpdateTime = static_cast<std::int32_t>(params.lastUpdate.load());
      secondsToUpdate = NextPollDelay(params.refreshInterval, params.feedRate, random04());
      hub.post(ncCountdownLength, secondsToUpdate);
      hub.send(ncPlaceVessels, 0);
      hub.post(ncRefreshMyShips, 0);
      if (!serverMessage.isEmpty()) hub.post(ncServerMessage, 0);
      // One check of the launcher's files per good poll, until one check has completed.
      if (!tdw::launcherUpdateChecked && !stopUpdate_) {
        try {
          tdw::CheckLauncherFiles();
        } catch (...) {
          tdw::launcherUpdateChecked = true;
        }
      }
    } else {
      hub.send(ncServerError, 0);
      const QString host = params.serverHost.get();
      const QString next = host == params.aisServer1.get() ? params.aisServer2.get() : params.aisServer1.get();
      params.serverHost = next;
      udpClient->setHost(next.toStdString());
      if (liveOn) hub.post(ncLiveOn, 1);  // value 1: the server changed, subscribe again
      secondsToUpdate = random04() + params.retryWait;
      hub.post(ncCountdownLength, secondsToUpdate);
      firstUpdateTime = 0;
    }
    hub.send(ncDownloadIdle, 0);
    ApplyPendingSnapshotRequest();
    std::lock_guard lock(lastLoginMutex_);
    if (!lastLoginSigned_) WriteLastLogin(static_cast<std::int32_t>(tdw::gcc_time()), params.SessionId.toInt(), 0);
  }
}

void TfrmMain::threadRealTimeUDPRun() {
  auto& hub = tdw::MessageHub::instance();
  std::uint8_t buffer[tdw::wire::UdpReceiveBufferSize];
  udpClient->setHost(params.serverHost.get().toStdString());
  while (!stopLive_) {
    if (liveOn) {
      const int n = udpClient->receive(buffer, sizeof buffer, 50);
      if (n > 0 && !downloadBusy) {
        CVessel record;
        if (DecodeUdpPosition(buffer, static_cast<std::size_t>(n), record)) {
          // The store belongs to the UI thread: the position travels by value and is merged there.
          hub.post(ncVesselMoved, -1, record);
        }
      }
    } else {
      std::this_thread::sleep_for(50ms);
    }
    // Taken (and cleared) before the request, so a selection made while it runs asks again.
    const std::int32_t imo = thumbImo.exchange(-1), mmsi = thumbMmsi.exchange(-1);
    if (imo >= 0 || mmsi >= 0) {
      cJSON* query = cJSON_CreateObject();
      cJSON_AddNumberToObject(query, "IMO", imo);
      cJSON_AddNumberToObject(query, "MMSI", mmsi);
      cJSON_AddNumberToObject(query, "THUMB", 1);
      ServerRequest request;
      request.kind = rkVesselPhoto;
      request.gzip = RequestKindGzip(rkVesselPhoto);
      request.imageClient = true;
      request.url = InfoScriptUrl();
      request.body = BuildEnvelope(rkVesselPhoto, query);
      TThumbnailReply reply;
      reply.imo = imo;
      reply.mmsi = mmsi;
      if (ServerQuery(request) && request.output.size() > 1000)
        reply.picture = tdw::decodeJpeg(std::string_view(request.output));
      const bool photo = !reply.picture.isNull();
      hub.send(ncThumbnail, photo ? 1 : 0, std::move(reply));
    }
  }
}

void TfrmMain::timerUDPPingTimer() { tdw::MessageHub::instance().post(ncKeepAlive, 0); }

void TfrmMain::timerRefreshEventsTimer() {
  UpdateRangeTool(mousePoint.GetX(), mousePoint.GetY());
  ++tickCounter;
  if (settings.antialiasing && tickCounter == 5 && cadDrawing) CadUpdate(cadDrawing);
  setLight(sbData, false);
  if (vesselsDrawn && tickCounter > 1500 && !panning && erasedEntityCount > 50000 && cadDrawing) {
    vesselsDrawn = false;
    erasedEntityCount = 0;
    CadPurge(cadDrawing, 3);
  }
  if (chartRedrawPending) {
    chartRedrawPending = false;
    if (cadDrawing) CadUpdate(cadDrawing);
  }
}

// ---- notifications --------------------------------------------------------------------------------

void TfrmMain::OnNotify(int code, std::int64_t value, const std::any& payload) {
  tdw::HubMessage message{code, value, payload};
  if (HandleSnapshotMessage(message)) return;
  if (HandleTileMessage(message)) return;  // new tiles in the cache: redraw the chart
  switch (code) {
    case ncStartup:
      OnStartup(value);
      break;
    case ncPlaceVessels:
      PlaceVessels();
      break;
    case ncDownloadBusy:
      downloadBusy = true;
      btnCharts->setEnabled(false);
      setLight(sbDownload, true);
      break;
    case ncDownloadIdle:
      downloadBusy = false;
      btnCharts->setEnabled(true);
      if (!liveOn) setLight(sbDownload, false);
      FitThumbnail();
      break;
    case ncCountdownLength:
      sbProgress->setTextVisible(false);
      sbProgress->setRange(0, std::max<int>(1, static_cast<int>(value)));
      sbProgress->setValue(static_cast<int>(value));
      break;
    case ncCountdownPosition:
      sbProgress->setValue(static_cast<int>(value));
      break;
    case ncRefreshMyShips:
      if (cbMyShipsGroups->count() > 0) {
        cbMyShipsGroupsChange();
      } else if (toolWindowCalls.fillGroupsCombo) {
        toolWindowCalls.fillGroupsCombo();
        btnManageMyShips->setEnabled(true);
      }
      break;
    case ncServerMessage: {
      const QString text = serverMessage.exchange(QString());
      if (text.size() > 5 && text.left(3).toUpper() == QLatin1String("MSG") && frmPersonalMessage &&
          tdw::FormsCreated()) {
        frmPersonalMessage->ShowMessage(text);
      }
      break;
    }
    case ncThumbnail: {
      const auto* reply = std::any_cast<TThumbnailReply>(&payload);
      if (reply) {
        // A picture asked for an earlier selection is not this vessel's.
        const CVessel* v = vessels ? vessels->Find(static_cast<std::uint32_t>(selectedMmsi)) : nullptr;
        if (!v) break;
        const TThumbRequest current = ThumbnailRequestFor(v->MMSI, v->IMO);
        if (current.imo != reply->imo || current.mmsi != reply->mmsi) break;
      }
      const QImage* picture = reply ? &reply->picture : nullptr;
      QImage shown = value != 0 && picture && !picture->isNull() ? *picture : noPhotoThumb;
      if (!shown.isNull()) {
        imgThumb->setPixmap(QPixmap::fromImage(shown.scaled(imgThumb->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
      } else {
        imgThumb->clear();
      }
      break;
    }
    case ncServerError:
      showServerError(static_cast<int>(value));
      break;
    case ncDownloadProgress:
      if (value == -1) {
        sbProgress->setTextVisible(true);
        sbProgress->setValue(0);
      } else if (value >= 0) {
        sbProgress->setValue(static_cast<int>(value * sbProgress->maximum() / 100));
      }
      break;
    case ncLiveOn:
      LiveOn(value == 1);
      break;
    case ncLiveOff:
      LiveOff();
      break;
    case ncKeepAlive:
      KeepAlive();
      break;
    case ncVesselMoved: {
      if (const CVessel* record = std::any_cast<CVessel>(&payload); record && vessels && !downloadBusy) {
        if (vessels->Update(record->MMSI, *record, false)) {
          if (CVessel* v = vessels->Find(record->MMSI)) value = v->slot;
        } else {
          break;  // not a vessel of the store: nothing changes, nothing is drawn
        }
      }
      VesselMoved(value);
      break;
    }
    default:
      break;
  }
}

void TfrmMain::showServerError(int code) {
  if (!frameErrorMessage) return;
  const QRect panel(pnlChart->mapTo(this, QPoint(0, 0)), pnlChart->size());
  if (code == -2) {
    frameErrorMessage->Place(panel);  // the chart panel changed its size
    return;
  }
  frameErrorMessage->ShowOn(this, panel, code);
}

void TfrmMain::PlaceVessels() {
  if (!vessels || cadDrawing == 0) return;
  sbVessels->setText(QString::number(vessels->GetCount()));
  CadSelClear(cadDrawing);
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadSelectByLayer(cadDrawing, 1);
  erasedEntityCount += CadSelCount(cadDrawing);
  CadSelErase(cadDrawing);

  CVessel* selected = nullptr;
  for (const auto& entry : vessels->VesselMap) {
    CVessel& v = *entry.second;
    v.chartEntity = 0;  // erased above: a vessel outside the chart keeps no handle the purge frees
    if (!v.inChart) continue;
    bool shown = true;
    if (v.satellite) shown = chkSat->isChecked();
    if (shown && chkSelection->isChecked()) shown = v.selected;
    if (shown && chkMyShips->isChecked() && toolWindowCalls.isShownMyShip) shown = toolWindowCalls.isShownMyShip(v.MMSI);
    if (shown && chkFilter->isChecked() && toolWindowCalls.isTypeShown) shown = toolWindowCalls.isTypeShown(v.shipType);
    if (static_cast<std::int64_t>(v.MMSI) == selectedMmsi) {
      selected = &v;
      continue;
    }
    v.chartEntity = CadAddImagePlace(cadDrawing, v.slot, v.GetX(), v.GetY());
    if (v.chartEntity) CadEntityPutVisible(v.chartEntity, shown);
  }
  if (selected) selected->chartEntity = CadAddImagePlace(cadDrawing, selected->slot, selected->GetX(), selected->GetY());

  if (vessels->snapshotCounter > lastAtonSnapshot) {
    lastAtonSnapshot = vessels->snapshotCounter;
    CadSetCurLayer(cadDrawing, atonLayer);
    erasedEntityCount += CadLayerEraseEntities(atonLayer);
    vessels->GetAtons();
    auto& atons = vessels->atonCopy;  // the drawing's copy, which keeps the kit entities
    // Their image ids are 500000 + index, below the next id range: at most 100000 are drawn.
    const std::size_t drawn = std::min<std::size_t>(atons.size(), 100000);
    for (std::size_t i = 0; i < drawn; ++i) {
      const double x = LonToX(atons[i].lon / 600000.0, 0);
      const double y = LatToY(atons[i].lat / 600000.0, 0);
      if (x >= viewCorners[2].GetX() && x <= viewCorners[3].GetX() && y >= viewCorners[2].GetY() &&
          y <= viewCorners[3].GetY()) {
        atons[i].chartEntity = CadAddImagePlace(cadDrawing, 500000 + static_cast<int>(i), x, y);
        CadEntityPutUserData(atons[i].chartEntity, static_cast<std::int64_t>(i));
      }
    }
  }
  CadSetCurLayer(cadDrawing, shipsLayer);
  CadUpdate(cadDrawing);
  ShowVesselDetails(selectedMmsi);
  vesselsDrawn = true;
}

void TfrmMain::BuildPackets() {
  const std::string name = UserName8bit(params.userName.get());
  subscribePacket = tdw::wire::UdpSubscribePacket({}, name);
  controlPacket = tdw::wire::UdpControlPacket(tdw::wire::UdpStop, name);
}

void TfrmMain::LiveOn(bool serverChanged) {
  udpClient->setHost(params.serverHost.get().toStdString());
  const bool wasOn = liveOn.exchange(true);
  if (!timerUDPPing->isActive()) timerUDPPing->start();
  // A new server, or one told to stop, knows no view of ours: subscribe even when the view is the same.
  if (!wasOn || serverChanged) liveSubscription_->Forget();
  const auto bounds = ViewBounds(viewCorners[0], viewCorners[1]);
  if (auto packet = liveSubscription_->Subscribe(bounds, UserName8bit(params.userName.get()))) {
    subscribePacket = *packet;
    udpClient->send(subscribePacket.data(), subscribePacket.size());
  }
  setLight(sbDownload, true);
}

void TfrmMain::LiveOff() {
  if (!timerUDPPing->isActive()) return;
  udpClient->setHost(params.serverHost.get().toStdString());
  if (controlPacket.empty()) BuildPackets();
  controlPacket[0] = tdw::wire::UdpStop;
  udpClient->send(controlPacket.data(), controlPacket.size());
  timerUDPPing->stop();
  liveOn = false;
  setLight(sbDownload, false);
}

void TfrmMain::KeepAlive() {
  udpClient->setHost(params.serverHost.get().toStdString());
  if (controlPacket.empty()) BuildPackets();
  controlPacket[0] = tdw::wire::UdpKeepAlive;
  udpClient->send(controlPacket.data(), controlPacket.size());
}

void TfrmMain::VesselMoved(std::int64_t slot) {
  setLight(sbData, true);
  if (vessels && slot >= 0 && slot < 200000) {
    if (CVessel* v = vessels->slotTable[static_cast<std::size_t>(slot)]; v && v->inChart) {
      if (v->chartEntity) CadImagePutPoint(v->chartEntity, v->GetX(), v->GetY());
      if (static_cast<std::int64_t>(v->MMSI) == selectedMmsi) ShowVesselDetails(selectedMmsi);
    }
  }
  if (cadDrawing) CadUpdate(cadDrawing);
}

// ---- commands -------------------------------------------------------------------------------------

void TfrmMain::btnClickLoadMap(QAction* sender) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  while (downloadBusy) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QString id;
  bool refLabels = true;
  if (sender == ddmWorldChart) id = QStringLiteral("map");
  else if (sender == ddmDanubeRiver) id = QStringLiteral("danube");
  else if (sender == ddmOSM) id = QStringLiteral("OSM"), refLabels = false;
  else if (sender == ddmOSMSimple) id = QStringLiteral("OSMSIMPLE"), refLabels = false;
  else if (sender == ddmGmapSat) id = QStringLiteral("GOOGLESAT"), refLabels = false;
  else {
    QApplication::restoreOverrideCursor();
    QMessageBox::warning(this, ApplicationTitle(), QStringLiteral("Unknown chart type"));
    return;
  }
  const bool tiles = IsTileChartName(id);
  if (tiles != tileMode) {
    tileMode = tiles;
    for (auto& port : portList) {
      port.x = LonToX(port.lon, 0);
      port.y = LatToY(port.lat, 0);
    }
    UpdateRefPointsForChart();
  }
  SetRefLabelsVisible(refLabels);
  for (QAction* a : {ddmWorldChart, ddmOSM, ddmOSMSimple, ddmGmapSat, ddmDanubeRiver}) a->setEnabled(a != sender);
  btnZoomWindow->setEnabled(!tiles);

  const QString loaded = params.chartType.get();
  if (tiles && TileRenderer && (loaded.startsWith(QLatin1String("OSM")) || loaded.startsWith(QLatin1String("GOOGLE")))) {
    params.chartType = id;
    params.worldChartLoaded = false;
    CreateTileRenderer(id);
    if (cadDrawing) CadUpdate(cadDrawing);
    QApplication::restoreOverrideCursor();
    return;
  }

  const bool ok = InitChart(id, sender == ddmWorldChart);
  if (ok) {
    params.chartType = id;
    CadSetViewCoefs(tiles ? 2.0 : settings.zoomSpeed * 0.1, 0.1, 0.1);
    shipsLayer = CadAddLayer(cadDrawing, kShipsLayerName, 1, 0, 1);
    rangeLayer = CadAddLayer(cadDrawing, kRangeLayerName, 1, 0, 1);
    trackLayer = CadAddLayer(cadDrawing, kTrackLayerName, 1, 0, 1);
    measureLayer = CadAddLayer(cadDrawing, kMeasureLayerName, 1, 0, 1);
    CadLayerPutVisible(measureLayer, true);
    loadRoutingPolygons();
    chkRouteing->setEnabled(true);
    chkPorts->setEnabled(true);
    syncChartSwitches();
    if (polygonsLayer) CadLayerPutVisible(polygonsLayer, chartSwitches.chkRouteing.on());
    lastAtonSnapshot = 0;
    CadRegen(cadDrawing);
  }
  QApplication::restoreOverrideCursor();
  RequestFullSnapshot(3);
  if (!UpdateThreadRunning() && !tdw::MessageHub::instance().shuttingDown()) StartUpdateThread();
}

void TfrmMain::loadRoutingPolygons() {
  JsonPtr json = LoadJsonFile(QStringLiteral("poly.json"), true);
  if (!json || !cJSON_IsArray(json.get()) || polygonsLayer == 0) return;
  const CadHandle current = CadGetCurLayer(cadDrawing);
  CadSetCurLayer(cadDrawing, polygonsLayer);
  const cJSON* object = nullptr;
  cJSON_ArrayForEach(object, json.get()) {
    const cJSON* points = cJSON_GetObjectItemCaseSensitive(object, "POINTS");
    if (!cJSON_IsArray(points)) continue;
    CadClearVertices(cadDrawing);
    const cJSON* p = nullptr;
    cJSON_ArrayForEach(p, points) {
      if (!cJSON_IsArray(p) || cJSON_GetArraySize(p) < 2) continue;
      const double lat = cJSON_GetArrayItem(p, 0)->valuedouble / 600000.0;
      const double lon = cJSON_GetArrayItem(p, 1)->valuedouble / 600000.0;
      CadAddVertex(cadDrawing, LonToX(lon, 0), LatToY(lat, 0));
    }
    // The polygons keep palette entries of their own: the chart colours rewrite the track colours at every
    // repaint, which would recolour the routeing areas.
    CadSetColor(kRouteingBorderColor, 0x21FF2222);
    CadSetColor(kRouteingFillColor, 0xD1FF2222);
    if (CadHandle polygon = CadAddPolygon(cadDrawing, kRouteingFillColor, 1)) {
      CadEntityPutBordColor(polygon, kRouteingBorderColor);
    }
  }
  CadSetCurLayer(cadDrawing, current);
}

void TfrmMain::applyLayerSwitches() {
  const TLayerSwitches s = layerSwitches;
  const QSignalBlocker b1(chkGrid), b2(chkPorts), b3(chkRouteing), b4(chkTWaters), b5(chkCaptions), b6(chkFlags),
      b7(chkDest), b8(chkCourse), b9(chkSpeed), b10(chkHazMat);
  chkGrid->setChecked(s.chkGrid);
  chkPorts->setChecked(s.chkPorts);
  chkRouteing->setChecked(s.chkRouteing);
  chkTWaters->setChecked(s.chkTWaters);
  chkCaptions->setChecked(s.chkCaptions);
  chkFlags->setChecked(s.chkFlags);
  chkDest->setChecked(s.chkDest);
  chkCourse->setChecked(s.chkCourse);
  chkSpeed->setChecked(s.chkSpeed);
  chkHazMat->setChecked(s.chkHazMat);
  syncChartSwitches();
}

void TfrmMain::syncChartSwitches() {
  auto sync = [](TMenuSwitch& s, QAction* a) {
    s.checked = a->isChecked();
    s.enabled = a->isEnabled();
  };
  sync(chartSwitches.chkPorts, chkPorts);
  sync(chartSwitches.chkRouteing, chkRouteing);
  sync(chartSwitches.chkCaptions, chkCaptions);
  sync(chartSwitches.chkFlags, chkFlags);
  sync(chartSwitches.chkCourse, chkCourse);
  sync(chartSwitches.chkDest, chkDest);
  sync(chartSwitches.chkSpeed, chkSpeed);
  sync(chartSwitches.chkHazMat, chkHazMat);
  sync(chartSwitches.chkGrid, chkGrid);
  sync(chartSwitches.chkTWaters, chkTWaters);
  chartSwitches.chkSelection = chkSelection->isChecked();
  chartSwitches.chkMyShips = chkMyShips->isChecked();
  chartSwitches.chkFilter = chkFilter->isChecked();
}

void TfrmMain::actCADUpdateExecute() {
  syncChartSwitches();
  if (polygonsLayer) CadLayerPutVisible(polygonsLayer, chartSwitches.chkRouteing.on());
  if (territorialWatersLayer) {
    CadLayerPutVisible(territorialWatersLayer, viewScale < 5000 && chartSwitches.chkTWaters.on());
  }
  if (cadDrawing) CadUpdate(cadDrawing);
}

void TfrmMain::actShowSelectedOnlyExecute() {
  syncChartSwitches();
  if (vessels && cadDrawing) OnNotify(ncPlaceVessels, 0);
}

void TfrmMain::actRefreshExecute() { RequestFullSnapshot(1); }

void TfrmMain::actZoomInExecute() {
  if (tileMode && TileZoom >= MaxTileZoom) return;
  if (viewScale > 0.02 || tileMode) CadExecute(cadDrawing, cadWindow, 103);
  chartRedrawPending = true;
}

void TfrmMain::actZoomOutExecute() {
  if (tileMode && TileZoom <= MinTileZoom) return;
  if (viewScale < 50000 || tileMode) CadExecute(cadDrawing, cadWindow, 104);
  chartRedrawPending = true;
}

void TfrmMain::actZoomWindowExecute() {
  if (!tileMode) CadExecute(cadDrawing, cadWindow, 106);
}

void TfrmMain::actZoomExtentsExecute() {
  ZoomToWorld();
  chartRedrawPending = true;
}

void TfrmMain::SetRefLabelsVisible(bool visible) {
  for (QLabel* l : {lblBearingCaption, lblBearing, lblRangeCaption, lblRange}) {
    l->setVisible(visible);
    l->setEnabled(visible);
  }
}

void TfrmMain::ChangeLng(QAction* item) {
  if (!item || !translator || item->font().bold()) return;
  for (QAction* other : ddmLanguage->actions()) {
    QFont f = other->font();
    f.setBold(other == item);
    other->setFont(f);
  }
  translator->SetLanguage(item->objectName());
  TranslateHints();
}

void TfrmMain::TranslateHints() {
  const QString noRefPoint = tr_("hLblNoRefPoint");
  lblRange->setToolTip(noRefPoint);
  lblBearing->setToolTip(noRefPoint);
  const struct {
    QWidget* control;
    const char* key;
  } hints[] = {{lblLatitude, "hLblLatStatus"},     {lblLongitude, "hLblLonStatus"},
               {btnZoomIn, "hBtnZoomIn"},          {btnZoomOut, "hBtnZoomOut"},
               {btnZoomWindow, "hBtnZoomWindow"},  {btnZoomExtents, "hBtnZoomExtents"},
               {btnRefresh, "hBtnRefresh"},        {lblVisibleShips, "hLblVisibleShips"},
               {sbVessels, "hSbVessels"},          {sbProgress, "hSbProgress"},
               {sbDownload, "hSbDownload"},        {sbData, "hSbData"}};
  for (const auto& h : hints) h.control->setToolTip(tr_(h.key));
  btnSelection->setText(tr_("fBtnSelection").arg(frmSelection ? frmSelection->SelectedCount : 0));
  if (frameNotes && popupRB_UserNote) frameNotes->lblVesselName->setText(popupRB_UserNote->text());
  edtGlobalSearch->setPlaceholderText(tr_("tEdtGlobalSearch"));
}

void TfrmMain::CheckCoordinatesEntry() {
  QAction* entry = settings.coordinates == 1 ? popupCoordinates1
                   : settings.coordinates == 2 ? popupCoordinates2
                                               : popupCoordinates0;
  entry->setChecked(true);
}

void TfrmMain::actChangeCoordinatesFormatExecute() {
  settings.coordinates = popupCoordinates1->isChecked() ? 1 : popupCoordinates2->isChecked() ? 2 : 0;
  ShowVesselDetails(static_cast<std::int32_t>(selectedMmsi));
}
