// The search box and the search result frame on the real main window: the pause, the frame's place
// and heights, its keys, double click, pop-up menu and commands, Ctrl+F, and a search on the stand-in
// server.
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "dataserver/dataserver.h"
#include "mainwindow/detailspanel.h"
#include "mainwindow/framesearchresult.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainstate.h"
#include "platform/cad/cad.h"
#include "support/fakemodal.h"
#include "support/mainwindowforms.h"
#include "support/qt_printers.h"
#include "support/fakedialogs.h"
#include "support/standinserver.h"
#include "support/udppeer.h"
#include "tools/frmtriggers.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>


namespace {

class SearchFrame : public tdw::test::MainWindowSuite {
 protected:
  void SetUp() override {
    ASSERT_NE(frmMain, nullptr);
    ASSERT_NE(frameSearchResult, nullptr);
    vessels->Clear();
    portList.clear();
    toolWindowCalls = TToolWindowCalls{};
    selectedMmsi = -1;
    frameSearchResult->Close();
    frameSearchResult->radioInRange->setChecked(true);
    // Empty the box without searching, then enter it as a click does.
    {
      const QSignalBlocker quiet(frmMain->edtGlobalSearch);
      frmMain->edtGlobalSearch->clear();
    }
    searchPlaceholder = true;
    tdw::CancelPendingSearch();
    frmMain->edtGlobalSearchEnter();
  }
  void TearDown() override {
    toolWindowCalls = TToolWindowCalls{};
    frameSearchResult->Close();
    vessels->Clear();
    portList.clear();
  }

  static CVessel* addVessel(std::uint32_t mmsi, const char* name, std::uint32_t imo, bool inChart = true) {
    CVessel r = CVessel::MakeRecord();
    r.SetLat(54.5);
    r.SetLon(10.25);
    r.IMO = imo;
    r.SetName(QString::fromLatin1(name));
    r.SetDestination(QStringLiteral("KIEL"));
    if (!vessels->AddOrUpdate(mmsi, r, true)) return nullptr;
    CVessel* v = vessels->Find(mmsi);
    v->inChart = inChart;
    return v;
  }

  static void addPort(const char* code, const char* name, double lat, double lon) {
    TPortInfo p;
    p.code = QString::fromLatin1(code);
    p.name = QString::fromLatin1(name);
    p.lat = lat;
    p.lon = lon;
    p.x = LonToX(lon, 0);
    p.y = LatToY(lat, 0);
    p.mid = 211;
    portList.push_back(p);
    std::sort(portList.begin(), portList.end(), [](const TPortInfo& a, const TPortInfo& b) { return a.code < b.code; });
  }

  // Types into the box and lets the pause run out (the 20 ms timer's part, tick by tick).
  static void type(const QString& text) {
    frmMain->edtGlobalSearch->setText(text);
    for (int i = 0; i < 25 && searchPending; ++i) frmMain->GlobalSearchTimerTick();
  }
  static std::vector<QString> listed() {
    std::vector<QString> names;
    for (const auto& r : frameSearchResult->Results()) names.push_back(r.name);
    return names;
  }
  static void key(QWidget* target, int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  }
};

TEST_F(SearchFrame, TypedTextWaitsThenDropsTheFrameUnderTheBox) {
  addVessel(211000001, "NORDIC STAR", 9100001);
  addVessel(211000002, "POLAR STAR", 9100002);
  frmMain->edtGlobalSearch->setText(QStringLiteral("star"));
  // Nothing before the pause is over.
  EXPECT_TRUE(searchPending);
  EXPECT_FALSE(frameSearchResult->Shown());
  for (int i = 0; i < 10; ++i) frmMain->GlobalSearchTimerTick();
  EXPECT_FALSE(frameSearchResult->Shown());
  frmMain->GlobalSearchTimerTick();
  ASSERT_TRUE(frameSearchResult->Shown());
  // Ranked by where the text stands in the name.
  EXPECT_EQ(listed(), (std::vector<QString>{"POLAR STAR", "NORDIC STAR"}));
  EXPECT_EQ(frameSearchResult->parentWidget(), frmMain);
  EXPECT_EQ(frameSearchResult->pos(), frmMain->edtGlobalSearch->mapTo(frmMain, QPoint(0, 0)) + QPoint(-2, 33));
  EXPECT_EQ(frameSearchResult->height(), TframeSearchResult::kHeightWithResults);
  EXPECT_FALSE(frameSearchResult->lblNotFound->isVisibleTo(frameSearchResult));
  EXPECT_EQ(frameSearchResult->lstSearchResult->model()->rowCount(), 2);

  // Nothing found: the short frame with "No results".
  type(QStringLiteral("nothing here"));
  EXPECT_TRUE(frameSearchResult->Shown());
  EXPECT_EQ(frameSearchResult->height(), TframeSearchResult::kHeightNoResults);
  EXPECT_TRUE(frameSearchResult->lblNotFound->isVisibleTo(frameSearchResult));
  EXPECT_EQ(frameSearchResult->lblNotFound->text(), QStringLiteral("No results"));

  // Two characters take the frame away.
  type(QStringLiteral("st"));
  EXPECT_FALSE(frameSearchResult->Shown());
  EXPECT_TRUE(frameSearchResult->Results().empty());

  // A stored MMSI shows that vessel at once.
  frmMain->edtGlobalSearch->setText(QStringLiteral("211000002"));
  EXPECT_FALSE(searchPending);
  EXPECT_TRUE(frameSearchResult->Shown());
  EXPECT_EQ(listed(), (std::vector<QString>{"POLAR STAR"}));
}

TEST_F(SearchFrame, PlaceholderStateAndReentering) {
  addVessel(211000001, "NORDIC STAR", 9100001);
  type(QStringLiteral("nordic"));
  ASSERT_TRUE(frameSearchResult->Shown());
  // Leaving a box with text keeps the text; the filter closes the frame, entering shows it again.
  frmMain->edtGlobalSearchExit();
  EXPECT_FALSE(searchPlaceholder);
  frameSearchResult->Close();
  frmMain->edtGlobalSearchEnter();
  EXPECT_TRUE(frameSearchResult->Shown());
  EXPECT_EQ(listed(), (std::vector<QString>{"NORDIC STAR"}));
  // An emptied box gets its placeholder back on leaving; while it shows, nothing is searched.
  frameSearchResult->Close();
  type(QString());
  frmMain->edtGlobalSearchExit();
  EXPECT_TRUE(searchPlaceholder);
  frmMain->edtGlobalSearchChange(frmMain->edtGlobalSearch);
  EXPECT_FALSE(searchPending);
  frmMain->edtGlobalSearchEnter();
  EXPECT_FALSE(searchPlaceholder);
  EXPECT_FALSE(frameSearchResult->Shown());
}

TEST_F(SearchFrame, EnterDownAndUpKeys) {
  CVessel* v = addVessel(211000001, "NORDIC STAR", 9100001);
  addVessel(211000002, "NORDIC WIND", 9100002);
  type(QStringLiteral("nordic"));
  ASSERT_EQ(frameSearchResult->Results().size(), 2u);
  // Enter in the box acts only on a single result.
  key(frmMain->edtGlobalSearch, Qt::Key_Return);
  EXPECT_TRUE(frameSearchResult->Shown());
  EXPECT_EQ(selectedMmsi, -1);

  frmMain->activateWindow();
  frmMain->edtGlobalSearch->setFocus();
  QCoreApplication::processEvents();
  key(frmMain->edtGlobalSearch, Qt::Key_Down);
  EXPECT_EQ(frameSearchResult->SelectedRow(), 0);
  if (QApplication::focusWidget()) {
    EXPECT_EQ(QApplication::focusWidget(), frameSearchResult->lstSearchResult);
    key(frameSearchResult->lstSearchResult, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), frmMain->edtGlobalSearch);
  }

  // Enter on the list's vessel in the view centres it and closes the frame.
  frameSearchResult->SelectRow(0);
  key(frameSearchResult->lstSearchResult, Qt::Key_Return);
  EXPECT_FALSE(frameSearchResult->Shown());
  EXPECT_EQ(selectedMmsi, static_cast<std::int32_t>(v->MMSI));

  // A single result: Enter in the box acts on it.
  selectedMmsi = -1;
  type(QStringLiteral("nordic wind"));
  ASSERT_EQ(frameSearchResult->Results().size(), 1u);
  key(frmMain->edtGlobalSearch, Qt::Key_Return);
  EXPECT_EQ(selectedMmsi, 211000002);
}

TEST_F(SearchFrame, DoubleClickOpensParticularsOfVesselsOutOfViewWithoutClosing) {
  addVessel(211000003, "FAR AWAY", 9100003, false);
  std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> opened;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) {
    opened.emplace_back(mmsi, imo, frameSearchResult->Closable);
  };
  type(QStringLiteral("far away"));
  ASSERT_EQ(frameSearchResult->Results().size(), 1u);
  // Without a selection nothing happens.
  frameSearchResult->lstSearchResultDblClick();
  EXPECT_TRUE(opened.empty());
  frameSearchResult->SelectRow(0);
  frameSearchResult->lstSearchResultDblClick();
  EXPECT_EQ(opened, (std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>>{{211000003u, 9100003u, false}}));
  EXPECT_TRUE(frameSearchResult->Closable);
  EXPECT_TRUE(frameSearchResult->Shown());
  // A window that throws leaves the frame closable.
  toolWindowCalls.shipInfo = [](std::uint32_t, std::uint32_t) { throw std::runtime_error("broken"); };
  frameSearchResult->lstSearchResultDblClick();
  EXPECT_TRUE(frameSearchResult->Closable);
}

TEST_F(SearchFrame, PortRowsSurviveAChartLoadByTheirCode) {
  addPort("DEKEL", "Kiel", 54.32, 10.14);
  type(QStringLiteral("kiel"));
  ASSERT_EQ(frameSearchResult->Results().size(), 1u);
  EXPECT_TRUE(frameSearchResult->Results()[0].isPort());
  // Another chart's ports: the port's index changes, or the port is gone.
  addPort("AAAAA", "Aaa", 1, 1);
  frameSearchResult->SelectRow(0);
  frameSearchResult->lstSearchResultDblClick();
  EXPECT_FALSE(frameSearchResult->Shown());
  // The view closes in on the port.
  double l = 0, b = 0, r = 0, t = 0;
  CadGetWinRect(cadDrawing, &l, &b, &r, &t);
  const double x = LonToX(10.14, 0), y = LatToY(54.32, 0);
  EXPECT_LT(l, x);
  EXPECT_GT(r, x);
  EXPECT_LT(b, y);
  EXPECT_GT(t, y);
  EXPECT_LT(r - l, std::abs(LonToX(1, 0) - LonToX(0, 0)));

  frmMain->edtGlobalSearchEnter();
  portList.clear();
  addPort("FRBOD", "Bordeaux", 44.8, -0.55);
  frameSearchResult->SelectRow(0);
  frameSearchResult->lstSearchResultDblClick();  // nothing to zoom to
  double l2 = 0, b2 = 0, r2 = 0, t2 = 0;
  CadGetWinRect(cadDrawing, &l2, &b2, &r2, &t2);
  EXPECT_DOUBLE_EQ(l2, l);
  EXPECT_DOUBLE_EQ(t2, t);
  // Drawing the row still works without its port in the list.
  frameSearchResult->lstSearchResult->grab();
}

TEST_F(SearchFrame, PopUpEntriesFollowTheRow) {
  addPort("DEKEL", "Kiel", 54.32, 10.14);
  addVessel(211000001, "KIEL EXPRESS", 9100001);
  addVessel(211000002, "KIEL FERRY", 12345);
  toolWindowCalls.isMyShip = [](std::uint32_t mmsi) { return mmsi == 211000001; };
  type(QStringLiteral("kiel"));
  frameSearchResult->resize(TframeSearchResult::kWidth, TframeSearchResult::kHeightWithResults);
  QCoreApplication::processEvents();
  ASSERT_EQ(listed(), (std::vector<QString>{"KIEL", "KIEL EXPRESS", "KIEL FERRY"}));
  QListView* list = frameSearchResult->lstSearchResult;
  auto rowPoint = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
  const struct {
    int row;
    bool portInfo, shipInfo, addVisible, addEnabled, notifyEnabled;
  } cases[] = {
      {0, true, false, false, false, false},
      {1, false, true, true, false, true},   // one of My Ships already
      {2, false, true, true, true, false},   // no real IMO number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(frameSearchResult->lstSearchResultMouseDown(Qt::RightButton, rowPoint(c.row)));
    EXPECT_EQ(frameSearchResult->SelectedRow(), c.row);
    EXPECT_EQ(frameSearchResult->popupRB_portInfo->isVisible(), c.portInfo);
    EXPECT_EQ(frameSearchResult->popupRB_shipInfo->isVisible(), c.shipInfo);
    EXPECT_EQ(frameSearchResult->popupRB_AddToMyShips->isVisible(), c.addVisible);
    EXPECT_EQ(frameSearchResult->popupRB_AddToMyShips->isEnabled(), c.addEnabled);
    EXPECT_EQ(frameSearchResult->popupRB_AddNotification->isEnabled(), c.notifyEnabled);
  }
  // Below the last row there is nothing to act on; the left button does nothing.
  EXPECT_FALSE(frameSearchResult->lstSearchResultMouseDown(Qt::RightButton, QPoint(5, list->viewport()->height() - 2)));
  EXPECT_FALSE(frameSearchResult->lstSearchResultMouseDown(Qt::LeftButton, rowPoint(0)));
}

TEST_F(SearchFrame, PopUpCommands) {
  addPort("DEKEL", "Kiel", 54.32, 10.14);
  addVessel(211000001, "KIEL EXPRESS", 9100001);
  type(QStringLiteral("kiel"));
  ASSERT_EQ(frameSearchResult->Results().size(), 2u);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> particulars;
  toolWindowCalls.shipInfo = [&](std::uint32_t mmsi, std::uint32_t imo) {
    EXPECT_FALSE(frameSearchResult->Closable);
    particulars.emplace_back(mmsi, imo);
  };
  std::vector<std::pair<int, bool>> traffic;
  toolWindowCalls.trafficAnalysis = [&](int index, bool move) { traffic.emplace_back(index, move); };

  frameSearchResult->SelectRow(1);
  frameSearchResult->popupRB_Click(frameSearchResult->popupRB_shipInfo);
  EXPECT_EQ(particulars, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{211000001u, 9100001u}}));
  EXPECT_TRUE(frameSearchResult->Closable);

  {
    // The notifications window asks the server when it opens; without one it says so in a box.
    tdw::test::FakeDialogs dialogs;
    tdw::test::FakeModal modal;
    QString imoShown;
    bool closableWhileShown = true;
    modal.scripts.push_back([&](QDialog&) {
      imoShown = frmTriggers->edtIMO->text();
      closableWhileShown = frameSearchResult->Closable;
    });
    frameSearchResult->popupRB_Click(frameSearchResult->popupRB_AddNotification);
    ASSERT_EQ(modal.shown.size(), 1u);
    EXPECT_EQ(modal.shown[0], frmTriggers);
    EXPECT_EQ(imoShown, QStringLiteral("9100001"));
    EXPECT_FALSE(closableWhileShown);
  }
  EXPECT_TRUE(frameSearchResult->Shown());

  frameSearchResult->SelectRow(0);
  frameSearchResult->popupRB_Click(frameSearchResult->popupRB_portInfo);
  EXPECT_EQ(traffic, (std::vector<std::pair<int, bool>>{{FindPortByCode(QStringLiteral("DEKEL")), false}}));
  EXPECT_FALSE(frameSearchResult->Shown());
  EXPECT_TRUE(frameSearchResult->Closable);
}

TEST_F(SearchFrame, CtrlFPutsTheFocusIntoTheBox) {
  ASSERT_NE(frmMain->actGlobalSearch, nullptr);
  EXPECT_EQ(frmMain->actGlobalSearch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  frmMain->edtGlobalSearch->setText(QStringLiteral("abc"));
  frmMain->activateWindow();
  frmMain->btnRefresh->setFocus();
  frmMain->actGlobalSearch->trigger();
  QCoreApplication::processEvents();
  if (QApplication::focusWidget()) {
    EXPECT_EQ(QApplication::focusWidget(), frmMain->edtGlobalSearch);
  }
  EXPECT_EQ(frmMain->edtGlobalSearch->selectedText(), QStringLiteral("abc"));
}

TEST_F(SearchFrame, AllVesselsAsksTheServer) {
  tdw::DataServer server(tdw::test::standInOptions(300, 11));
  ASSERT_TRUE(server.start()) << server.errorText();
  const QString previousHost = params.serverHost.get();
  params.serverHost = QString::fromStdString(server.hostPort());
  DestroyHttpClients();
  CreateHttpClients(true);
  const auto fleet = server.withSimulation([](tdw::Simulation& s) { return s.vessels(); });
  const tdw::SimVessel* ship = nullptr;
  for (const auto& v : fleet)
    if (v.imo && !v.sart && !ship) ship = &v;
  ASSERT_NE(ship, nullptr);

  frameSearchResult->radioAll->setChecked(true);
  frmMain->edtGlobalSearch->setText(QString::number(ship->imo));
  for (int i = 0; i < 20; ++i) frmMain->GlobalSearchTimerTick();
  EXPECT_FALSE(frameSearchResult->Shown());  // more than 20 ticks for the server
  frmMain->GlobalSearchTimerTick();
  ASSERT_EQ(frameSearchResult->Results().size(), 1u);
  EXPECT_EQ(frameSearchResult->Results()[0].MMSI, ship->mmsi);
  EXPECT_EQ(frameSearchResult->Results()[0].name, QString::fromStdString(ship->name));

  // Switching to the store searches again at once: the store holds nothing.
  frameSearchResult->radioInRange->setChecked(true);
  EXPECT_TRUE(frameSearchResult->Results().empty());
  EXPECT_TRUE(frameSearchResult->Shown());

  DestroyHttpClients();
  params.serverHost = previousHost;
}

// A server that takes the connection and then keeps silent (hung), or nothing listening at all: the search
// says that the server did not answer, never "No results", keeps the ports it found, and the wait cursor
// shows while the query waits. The hung case waits out the query's read time-out of 60 seconds.
class SilentServer {
 public:
  explicit SilentServer(bool listen) {
    fd_ = tdw::test::bindLoopbackSocket(SOCK_STREAM, port_);
    if (!listen) return;  // bound, never listening: connections are refused
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // The UI thread is blocked in the query now; its cursor was set before.
      cursorWhileWaiting_ = QGuiApplication::overrideCursor() != nullptr;
      accepted_ = true;
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::close(client);
    });
  }
  ~SilentServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  bool accepted() const { return accepted_; }
  bool cursorWhileWaiting() const { return cursorWhileWaiting_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, accepted_{false}, cursorWhileWaiting_{false};
};

// A server that takes the connection and keeps silent until `seen` says the test saw what it waits for
// (or a deadline passed), then hangs up without a reply.
class HeldServer {
 public:
  explicit HeldServer(std::function<bool()> seen) : seen_(std::move(seen)) {
    fd_ = tdw::test::bindLoopbackSocket(SOCK_STREAM, port_);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      const auto deadline = std::chrono::steady_clock::now() + tdw::test::scaled(std::chrono::seconds(5));
      while (!seen_() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      hungUp_ = true;
      ::close(client);
    });
  }
  ~HeldServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
  bool hungUp() const { return hungUp_; }

 private:
  std::function<bool()> seen_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> hungUp_{false};
};

// Counts the paints of a widget that come after `waiting` was set and before the server hung up, and
// what the list held then.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* watched) { watched->installEventFilter(this); }
  std::atomic<int> emptyPaints{0};
  std::atomic<int> fullPaints{0};
  const HeldServer* server = nullptr;
  bool waiting = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && waiting && server && !server->hungUp())
      ++(frameSearchResult->Results().empty() ? emptyPaints : fullPaints);
    return false;
  }
};

// While the server keeps the search waiting, the window repaints: the list under the box is empty at
// once, never the results of the search before; the wait cursor shows.
TEST_F(SearchFrame, WhileTheServerWaitsTheListRepaintsEmpty) {
  addPort("DEKEL", "KIEL", 54.32, 10.14);
  type(QStringLiteral("KIEL"));
  ASSERT_TRUE(frameSearchResult->Shown());
  ASSERT_EQ(frameSearchResult->Results().size(), 1u);
  QCoreApplication::processEvents();

  PaintWatch watch(frameSearchResult->lstSearchResult->viewport());
  std::atomic<bool> cursorWhileHeld{false};
  HeldServer server([&] {
    if (QGuiApplication::overrideCursor()) cursorWhileHeld = true;
    return watch.emptyPaints.load() > 0;
  });
  watch.server = &server;
  const QString previousHost = params.serverHost.get();
  params.serverHost = server.hostPort();
  DestroyHttpClients();
  CreateHttpClients(true);

  watch.waiting = true;
  frameSearchResult->radioAll->setChecked(true);  // searches again at once, asking the server
  watch.waiting = false;
  EXPECT_TRUE(server.hungUp());
  EXPECT_GT(watch.emptyPaints.load(), 0);
  EXPECT_EQ(watch.fullPaints.load(), 0);
  EXPECT_TRUE(cursorWhileHeld.load());
  EXPECT_EQ(frameSearchResult->lblNotFound->text(), QueryFailureText(QueryOutcome::NotAnswered));

  DestroyHttpClients();
  params.serverHost = previousHost;
}

// The server's failure shows whole, with or without results beside it.
TEST_F(SearchFrame, TheServersFailureShowsWhole) {
  for (const bool withResults : {false, true}) {
    SCOPED_TRACE(withResults ? "with results" : "no results");
    addPort("DEKEL", "KIEL", 54.32, 10.14);
    type(withResults ? QStringLiteral("KIEL") : QStringLiteral("NOWHERE"));
    ASSERT_TRUE(frameSearchResult->Shown());
    frameSearchResult->SetServerFailure(QueryFailureText(QueryOutcome::NotAnswered));
    frameSearchResult->Place(frmMain, QPoint(10, 10));
    frameSearchResult->layout()->activate();
    QLabel* label = frameSearchResult->lblNotFound;
    ASSERT_TRUE(label->isVisibleTo(frameSearchResult));
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().bottom(), frameSearchResult->rect().bottom());
    QListView* list = frameSearchResult->lstSearchResult;
    if (list->isVisibleTo(frameSearchResult)) {
      EXPECT_TRUE(withResults);
      EXPECT_GE(list->geometry().top(), label->geometry().bottom());
      EXPECT_GE(list->height(), TframeSearchResult::kItemHeight);
    }
    frameSearchResult->SetServerFailure(QString());
    frameSearchResult->Close();
    portList.clear();
  }
}

TEST_F(SearchFrame, ServerThatDoesNotAnswerIsNotNoResults) {
  for (const bool hung : {false, true}) {
    SCOPED_TRACE(hung ? "hung server" : "no server");
    tdw::test::FakeDialogs dialogs;
    SilentServer server(hung);
    const QString previousHost = params.serverHost.get();
    params.serverHost = server.hostPort();
    DestroyHttpClients();
    CreateHttpClients(true);
    addPort("DEKEL", "KIEL", 54.32, 10.14);
    {
      const QSignalBlocker quiet(frmMain->edtGlobalSearch);  // the choice of source searches at once
      frmMain->edtGlobalSearch->clear();
    }

    frameSearchResult->radioAll->setChecked(true);
    frmMain->edtGlobalSearch->setText(QStringLiteral("KIEL"));
    for (int i = 0; i < 21; ++i) frmMain->GlobalSearchTimerTick();

    ASSERT_TRUE(frameSearchResult->Shown());
    ASSERT_EQ(frameSearchResult->Results().size(), 1u);  // the port stays
    EXPECT_TRUE(frameSearchResult->lblNotFound->isVisibleTo(frameSearchResult));
    EXPECT_EQ(frameSearchResult->lblNotFound->text(), QueryFailureText(QueryOutcome::NotAnswered));
    EXPECT_TRUE(frameSearchResult->lblNotFound->text().contains("did not answer"));
    EXPECT_TRUE(dialogs.messages.empty());  // the frame says it, no box on top
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    if (hung) {
      EXPECT_TRUE(server.accepted());
      EXPECT_TRUE(server.cursorWhileWaiting());
    }

    // With nothing found and the server answering again: "No results" as before.
    params.serverHost = previousHost;
    frameSearchResult->radioInRange->setChecked(true);
    frmMain->edtGlobalSearch->setText(QStringLiteral("NOWHERE"));
    for (int i = 0; i < 21; ++i) frmMain->GlobalSearchTimerTick();
    EXPECT_TRUE(frameSearchResult->Results().empty());
    EXPECT_EQ(frameSearchResult->lblNotFound->text(), QStringLiteral("No results"));
    DestroyHttpClients();
    portList.clear();
  }
}

}  // namespace
