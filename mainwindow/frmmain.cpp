// The main window's construction and life: the constructor with the start-up's second phase, the first
// activation (the last view restored), resize, close and destroy, and the start and stop of the two
// worker threads.
#include "mainwindow/frmmain.h"
#include "widgets/nophoto.h"
#include "widgets/skins.h"
#include "widgets/centre.h"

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
#include "chart/frameatondetails.h"
#include "mainwindow/frameerrormessage.h"
#include "mainwindow/framedimscreen.h"
#include "mainwindow/frmchangelog.h"
#include "mainwindow/frmsplash.h"
#include "chart/charthost.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/messagefilter.h"
#include "platform/cad/cad.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/hub.h"
#include "platform/querywait.h"
#include "platform/screensaver.h"
#include "platform/udpclient.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

#include <chrono>

TfrmMain* frmMain = nullptr;
bool cadInitFailed = false;

namespace {

using namespace std::chrono_literals;

}  // namespace

// ---- construction ---------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner), liveSubscription_(std::make_unique<LiveSubscription>()) {
  frmMain = this;  // the second phase below reaches this window through the global
  setObjectName(QStringLiteral("frmMain"));
  // 993 x 720, or what a smaller screen leaves, so that the status bar and the tool bar stay on it.
  KeepMinimumSizeOnScreen(this, QSize(993, 720));
  resize(1280, 800);
  buildLayout();
  fillChartHost();
  // No vessel is chosen yet: the buttons and entries that act on one stay off until one is, not only
  // from the first snapshot on.
  selectedMmsi = -1;
  ShowVesselDetails(-1);
  liveLoop_ = std::make_unique<tdw::LiveLoop>(tdw::MessageHub::instance(), *udpClient);
  // A window's query that got no answer says so over the window that asked, never as an empty result.
  SetQueryFailureReporter([this](const QString& text) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    tdw::dialogs().message(owner ? owner : this, tdw::MessageKind::Warning, text);
  });

  // 2. The drawing kit's engine; without it nothing else is set up and the window closes when shown.
  if (!CreateCadEngine()) {
    cadInitFailed = true;
    return;
  }

  // 4. Skin: the one named in tdw.ini; the countdown gauge follows every change of it.
  SkinManager().BeforeChange = [self = QPointer<TfrmMain>(this)] {
    if (self) SetSkinSection(self->sbProgress, ProgressSkinFor(SkinManager().SkinName()));
  };
  StartSkin();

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
  appMessageFilter_ = new tdw::AppMessageFilter(*this);
  qApp->installEventFilter(appMessageFilter_);
  if (!UpdateThreadRunning()) StartUpdateThread();
  StartLiveThread();
  if (frameAtonDetails) frameAtonDetails->setParent(this, frameAtonDetails->windowFlags() & ~Qt::Window);
  if (frameAtonDetails) frameAtonDetails->hide();
}

TfrmMain::~TfrmMain() {
  // Nothing of the window may run for the events its own destruction causes.
  if (appMessageFilter_) qApp->removeEventFilter(appMessageFilter_);
  appMessageFilter_ = nullptr;
  FormDestroy();
  chartHost = TChartHost();
  if (frmMain == this) frmMain = nullptr;
  SetQueryFailureReporter({});
}

void TfrmMain::fillChartHost() {
  chartHost.splashProgress = [this](const QString& text) {
    if (auto* splash = findChild<TfrmSplash*>(); splash && splash->isVisible()) {
      splash->SetText(text);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  };
  chartHost.visibleShipsLabels = [this](const QString& separator, const QString& count) {
    lblSeparator->setText(separator);
    lblVisibleShips->setText(count);
  };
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
  tdw::PostUiCall(qApp, [this] {
    if (startupSplash_) startupSplash_->CloseRequested = true;
  });
}

void TfrmMain::OnStartup(std::int64_t value) {
  if (value != 0) return;
  tdw::InhibitScreenSaver(true);
  setWindowTitle(ApplicationTitle());
  shipInfoPanelHeight_ = pnlShipInfo->height();
  ShowSplashProgress(translateText(QStringLiteral("tSplashInit")));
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
  FillFavorites();
  LoadGraphicFromResource(noPhotoThumb, QStringLiteral("ICON_NOPHOTOTHUMB"));
  LoadGraphicFromResource(noPhotoImage, QStringLiteral("ICON_NOPHOTO"));
  applyLayerSwitches();
  applyTrackSwitches();
  ShowSplashProgress(translateText(QStringLiteral("tSplashReg")));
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
  ShowSplashProgress(translateText(QStringLiteral("tSplashChartLoad")) + QStringLiteral(" 20%"));
  // A chart whose data is not shipped is not offered; the last chart, when it cannot be loaded, gives
  // way to the world chart.
  ddmDanubeRiver->setVisible(ChartShipped(QStringLiteral("danube")));
  const QString chart = params.chartType.get();
  QAction* entry = ddmWorldChart;
  if (chart == QLatin1String("danube") && ddmDanubeRiver->isVisible()) entry = ddmDanubeRiver;
  else if (chart == QLatin1String("OSM")) entry = ddmOSM;
  else if (chart == QLatin1String("OSMSIMPLE")) entry = ddmOSMSimple;
  else if (chart == QLatin1String("GOOGLESAT")) entry = ddmGmapSat;
  QString reason;
  if (!switchChart(entry, reason) && entry != ddmWorldChart) switchChart(ddmWorldChart, reason);
  if (!reason.isEmpty()) qWarning("chart: %s", qUtf8Printable(reason));
  ShowSplashProgress(translateText(QStringLiteral("tSplashStart")));
}

// ---- activation, resize, close, destroy ----------------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!activated_) {
    activated_ = true;
    tdw::PostUiCall(this, [this] { tdw::guarded([this] { FormActivate(); }); });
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
    // The chart's whole extent as the load set it: on a tile chart the whole tiling, not the box of
    // what happens to be placed now.
    const double el = chartExtent.left, er = chartExtent.right;
    const double et = chartExtent.top, eb = chartExtent.bottom;
    if (std::abs(r - l) > 500 && std::abs(t - b) > 500 && el < l && er > r && et > t && eb < b) {
      if (tileMode && z > -1) {
        // The centre of the saved view, not the mean of its edges' latitudes: the projection stretches
        // northward, so that mean lies south of the centre and every start would move the view south.
        const double lat = YToLat((t + b) / 2, 0);
        const double lon = XToLon((l + r) / 2, 0);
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
  // The zoom of the view now: TileZoom follows the view only when it is drawn, and the window may be
  // resized (maximised by the window manager) between the view's restore and its first drawing.
  int zoom = cadDrawing != 0 ? TileZoomForScale(CadGetViewScale(cadDrawing)) : -1;
  if (zoom < MinTileZoom || zoom > MaxTileZoom) zoom = TileZoom;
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
  setWindowTitle(windowTitle() + QStringLiteral(" Closing"));
  hide();
  StoreCurrentSettings();
  SaveNotes();
  std::lock_guard lock(lastLoginMutex_);
  lastLoginSigned_ = true;
  SignLastLogin();
}

void TfrmMain::StoreCurrentSettings() {
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    if (screens[i]->geometry().contains(geometry().center())) settings.monitor = i;
  }
  // The view on screen is kept unless a restore named another chart for the next start: its own edges
  // stay with it.
  if (cadDrawing != 0 && nextStartChart_.isEmpty()) {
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
  SaveSettings();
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

bool TfrmMain::UpdateThreadRunning() const { return pollLoop_ && pollLoop_->running(); }

void TfrmMain::StartUpdateThread() {
  if (!pollLoop_ && vessels) {
    pollLoop_ = std::make_unique<tdw::PollLoop>(tdw::MessageHub::instance(), *vessels, *udpClient,
                                                [this] { signLastPoll(); });
  }
  if (pollLoop_) pollLoop_->start();
}

void TfrmMain::StartLiveThread() { liveLoop_->start(); }

void TfrmMain::StopThreads() {
  if (pollLoop_) pollLoop_->stop();
  liveLoop_->stop();
}

void TfrmMain::threadUpdateRun() { pollLoop_->run(); }

void TfrmMain::threadRealTimeUDPRun() { liveLoop_->run(); }

void TfrmMain::signLastPoll() {
  std::lock_guard lock(lastLoginMutex_);
  if (!lastLoginSigned_) WriteLastLogin(static_cast<std::int32_t>(tdw::gcc_time()), params.SessionId.toInt(), 0);
}
