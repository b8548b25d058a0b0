// The main window's layout: the toolbar with its menus, the chart panel, the side panel (view switches,
// show filter, details and My Ships sheets) and the status bar, with the two timers and the UDP client
// that the window owns. Only components are made and wired here; what they do lives in the command,
// notification and details files.
#include "mainwindow/frmmain.h"

#include "mainwindow/mainlayoutkit.h"
#include "platform/guarded.h"
#include "platform/querywait.h"
#include "platform/udpclient.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using tdw::makeAction;
using tdw::makeLabel;
using tdw::makeToolButton;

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
  InstallConfigBackup();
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
  SetupToolsCommands();
  SetupSettingsCommands();
  SetupPlacesCommands();
  SetupChartMenuCommands();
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
  // The open menu takes the mouse, so a button whose menu closes with the pointer elsewhere hears of no
  // leave and keeps its hovered, pressed look: once the menu is gone it learns where the pointer is.
  for (QToolButton* b : {btnCharts, btnTools, btnConf, btnHelp})
    connect(b->menu(), &QMenu::aboutToHide, b, [b] { tdw::PostUiCall(b, [b] { tdw::releaseMenuButton(b); }); });

  edtGlobalSearch = new QLineEdit(pnlToolbar);
  edtGlobalSearch->setObjectName(QStringLiteral("edtGlobalSearch"));
  edtGlobalSearch->setPlaceholderText(QStringLiteral("Search vessels and ports"));
  edtGlobalSearch->setMaximumWidth(260);
  InstallGlobalSearch();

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
  // In the action list without a command of their own: the search box (Ctrl+F) and the "My Ships" show
  // filter do the work, and a translation may still name them.
  actShipSearch = makeAction(this, "actShipSearch", QStringLiteral("Ship search"));
  actShowMyShipsOnly = makeAction(this, "actShowMyShipsOnly", QStringLiteral("Show My Ships only"));
  for (QAction* a : {actRefresh, actZoomIn, actZoomOut, actZoomExtents, actShipSearch, actShowMyShipsOnly})
    addAction(a);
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
  btnFavorites = makeToolButton(grpView, "btnFavorites", QStringLiteral("\u2605"));
  auto* favourites = new QHBoxLayout();
  favourites->addWidget(cmbFavorites, 1);
  favourites->addWidget(btnFavorites);
  gv->addLayout(favourites);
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
  connect(chkSat, &QCheckBox::toggled, this, [this] { actShowSelectedOnlyExecute(chkSat); });
  InstallSelectionCommand();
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
  detail(lblD_Country, "lblD_Country", "Flag");
  detail(lblD_Status, "lblD_Status", "Status");
  detail(lblSSSOG, "lblSSSOG", "Speed");
  detail(lblSSCOG, "lblSSCOG", "Course");
  detail(lblSSHeading, "lblSSHeading", "Heading");
  detail(lblSSLat, "lblSSLat", "Latitude");
  detail(lblSSLon, "lblSSLon", "Longitude");
  detail(lblD_Size, "lblD_Size", "Size");
  detail(lblD_Draught, "lblD_Draught", "Draught");
  detail(lblD_Dest, "lblD_Dest", "Destination");
  detail(lblD_ETA, "lblD_ETA", "ETA");
  detail(lblTimeStamp, "lblTimeStamp", "Received");
  d->addStretch(1);
  // On a low screen the rows scroll rather than run over the thumbnail; the commands stay below them,
  // in view at every height of the window.
  auto* page = new QWidget(pnlShipInfo);
  page->setObjectName(QStringLiteral("pageShipInfo"));
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(0, 0, 0, 4);
  pageColumn->setSpacing(2);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("scrollShipInfo"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(sheetShipInfo);
  pageColumn->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(4, 0, 4, 0);
  btnInfo = new QPushButton(QStringLiteral("Info"), page);
  btnInfo->setObjectName(QStringLiteral("btnInfo"));
  btnTrack = new QToolButton(page);
  btnTrack->setObjectName(QStringLiteral("btnTrack"));
  btnTrack->setText(QStringLiteral("Track"));
  btnTrack->setSizePolicy(btnInfo->sizePolicy());
  buttons->addWidget(btnInfo);
  buttons->addWidget(btnTrack);
  pageColumn->addLayout(buttons);
  pnlShipInfo->addTab(page, QStringLiteral("Details"));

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
  SetupTrackCommands();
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
