/*
 * Runs the port and transit traffic window. A country and port chosen from the chart's port table
 * fill four port lists: expected ships come from the local vessel store, while arrivals,
 * departures, ships in port and tonnage come from server requests. A chosen transit zone fills the
 * enter and exit lists. Each list's rows live in a TTrafficRows member that rowsOf pairs with its
 * widget, and showRows rebuilds the widget from them. Server lists load when their page is first
 * shown and are emptied on each port change; the export loads what is missing and writes every
 * list to one workbook.
 */
#include "tools/frmtrafficanalysis.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "chart/chartengine.h"
#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/mercator.h"
#include "core/protocols.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "platform/xlswriter.h"
#include "platform/waitcursor.h"
#include "tools/frmtriggers.h"
#include "tools/triggersdata.h"
#include "widgets/columnwidth.h"
#include "widgets/windowcalls.h"
#include "widgets/defaultbutton.h"

using namespace tdw::traffic;

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
TfrmTrafficAnalysis* frmTrafficAnalysis = nullptr;

namespace {

// Widths follow the caption order in makeList: seven for port lists with GT and DWT, five for
// transit lists. Column 0 may widen beyond its design width.
constexpr int PortWidths[] = {120, 153, 150, 60, 150, 60, 60};
constexpr int TransitWidths[] = {120, 153, 150, 60, 270};
// Tab order of pageControlShips as buildLayout adds the sheets.
enum ShipsPage { PageExpected = 0, PageArrivals = 1, PageInPort = 2, PageDepartures = 3 };

// Builds a fixed, single-select, read-only list. Only the time column's width depends on text. The
// minimum width is the column sum plus 24: if the time column keeps 120, both list kinds sum to
// 753 and get 777.
QTreeWidget* makeList(const char* name, bool ports, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QLatin1String(name));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QStringList captions = {QStringLiteral("Time"), QStringLiteral("Name"), QStringLiteral("Flag"), QStringLiteral("IMO"),
                          QStringLiteral("Destination")};
  if (ports) captions << QStringLiteral("GT") << QStringLiteral("DWT");
  list->setHeaderLabels(captions);
  list->header()->setSectionsClickable(false);
  list->header()->setSectionsMovable(false);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(QHeaderView::Fixed);
  const int* widths = ports ? PortWidths : TransitWidths;
  // The time column holds the widest time text, " UTC" included: the design width cuts it.
  static const QStringList times =
      tdw::TimeTextsOfAYear([](std::int64_t t) { return TrafficTimeText(t, true); });
  int total = 0;
  for (int c = 0; c < captions.size(); ++c) {
    const int width = c == 0 ? tdw::ColumnWidthFor(*list, times, widths[c]) : widths[c];
    list->setColumnWidth(c, width);
    total += width;
  }
  list->setMinimumWidth(total + 24);
  return list;
}

// Bounds check against the currently loaded port table; -1 and stale indices past its end fail.
bool validPortIndex(int index) { return index >= 0 && index < static_cast<int>(portList.size()); }

QIcon flagIcon(int country) {
  // An out-of-range country, a missing table entry or a null flag image all give an empty icon.
  if (country < 0 || country >= kCountryCount || !CountryTable[static_cast<std::size_t>(country)]) return {};
  const QImage& flag = CountryTable[static_cast<std::size_t>(country)]->flag;
  return flag.isNull() ? QIcon() : QIcon(QPixmap::fromImage(flag));
}

// The default MoveMap: zooms to the port and marks the chart for redrawing.
void moveChartTo(const TPortInfo& port) {
  ZoomToPort(port);
  chartRedrawPending = true;
}

}  // namespace

// Query and MoveMap default to the server and chart functions. ShowShipInfo returns true only when
// the particulars window reports its position shown, which is what makes listDblClick close this
// window.
TfrmTrafficAnalysis::TfrmTrafficAnalysis(QWidget* owner)
    : TToolWindow(owner), Query(ServerQuery), MoveMap(moveChartTo) {
  frmTrafficAnalysis = this;
  setObjectName(QStringLiteral("frmTrafficAnalysis"));
  setWindowTitle(QStringLiteral("Port Details"));
  ShowShipInfo = [](std::uint32_t mmsi, std::uint32_t imo) {
    if (!toolWindowCalls.shipInfo) return false;
    toolWindowCalls.shipInfo(mmsi, imo);
    return toolWindowCalls.shipInfoPositionShown && toolWindowCalls.shipInfoPositionShown();
  };
  ShowTriggers = [] {
    if (frmTriggers) tdw::ShowModal(*frmTriggers);
  };
  buildLayout();
  buildCountryList();
  PortIndex = -1;
  MoveMapToPort = true;
  // Other windows open this one through toolWindowCalls. A false moveMapToPort lasts only one port
  // change, because cbDestPortChange sets the flag back to true after reading it.
  toolWindowCalls.trafficAnalysis = [this](int portIndex, bool moveMapToPort) {
    SetPort(portIndex);
    MoveMapToPort = moveMapToPort;
    tdw::ShowModal(*this);
  };
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmTrafficAnalysis::~TfrmTrafficAnalysis() {
  // Only the registered instance unregisters itself, so a newer window's registration survives an
  // older window's destruction.
  if (frmTrafficAnalysis == this) {
    frmTrafficAnalysis = nullptr;
    toolWindowCalls.trafficAnalysis = nullptr;
  }
}

void TfrmTrafficAnalysis::buildLayout() {
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  pControlPT = named(new QTabWidget(this), "pControlPT");
  auto* sheetPorts = named(new QWidget(pControlPT), "sheetPorts");
  auto* sheetTransits = named(new QWidget(pControlPT), "sheetTransits");
  pControlPT->addTab(sheetPorts, QStringLiteral("Ports"));
  pControlPT->addTab(sheetTransits, QStringLiteral("Transits"));

  auto* groupPort = named(new QGroupBox(QStringLiteral("Port Selection"), sheetPorts), "GroupBoxPort");
  cbDestCountry = named(new QComboBox(groupPort), "cbDestCountry");
  cbDestCountry->setIconSize(QSize(23, 13));
  cbDestCountry->setMaximumWidth(250);
  cbDestCountry->setMinimumWidth(250);
  cbDestPort = named(new QComboBox(groupPort), "cbDestPort");
  // Data -1 marks the prompt, so cbDestPortChange reads it as no port.
  cbDestPort->addItem(QStringLiteral("Select port..."), -1);
  cbDestPort->setEnabled(false);
  cbDestPort->setMinimumWidth(250);
  auto* portLayout = new QHBoxLayout(groupPort);
  portLayout->addWidget(named(new QLabel(QStringLiteral("Country"), groupPort), "lblC_Country"));
  portLayout->addWidget(cbDestCountry);
  portLayout->addSpacing(12);
  portLayout->addWidget(named(new QLabel(QStringLiteral("Port"), groupPort), "lblC_Port"));
  portLayout->addWidget(cbDestPort);
  portLayout->addStretch(1);

  pageControlShips = named(new QTabWidget(sheetPorts), "pageControlShips");
  auto* sheetExpected = named(new QWidget(pageControlShips), "sheetExpected");
  lstExpected = makeList("lstExpected", true, sheetExpected);
  lstExpected->headerItem()->setText(0, QStringLiteral("ETA"));
  auto* expectedLayout = new QVBoxLayout(sheetExpected);
  expectedLayout->addWidget(lstExpected);
  expectedLayout->addWidget(
      named(new QLabel(QStringLiteral("Data depends on AIS 'Destination' field"), sheetExpected), "lblC_ArrivalsDesc"));
  pageControlShips->addTab(sheetExpected, QStringLiteral("Expected"));
  // Builds one tab holding one list and stores the new list through the reference.
  const auto page = [this, &named](QTabWidget* pages, const char* sheet, const char* caption, QTreeWidget*& list,
                                   const char* listName, bool ports) {
    auto* w = named(new QWidget(pages), sheet);
    list = makeList(listName, ports, w);
    (new QVBoxLayout(w))->addWidget(list);
    pages->addTab(w, QLatin1String(caption));
  };
  page(pageControlShips, "sheetArrivals", "Arrivals", lstArrivals, "lstArrivals", true);
  page(pageControlShips, "sheetInPort", "In Port", lstInPorts, "lstInPorts", true);
  page(pageControlShips, "sheetDepartures", "Departures", lstDepartures, "lstDepartures", true);
  auto* portsLayout = new QVBoxLayout(sheetPorts);
  portsLayout->addWidget(groupPort);
  portsLayout->addWidget(pageControlShips, 1);

  cbTransits = named(new QComboBox(sheetTransits), "cbTransits");
  cbTransits->setMinimumWidth(300);
  pControlTransits = named(new QTabWidget(sheetTransits), "pControlTransits");
  page(pControlTransits, "sheetEnter", "Enter", lstEnter, "lstEnter", false);
  page(pControlTransits, "sheetExit", "Exit", lstExit, "lstExit", false);
  auto* transitsLayout = new QVBoxLayout(sheetTransits);
  auto* transitRow = new QHBoxLayout;
  transitRow->addWidget(cbTransits);
  transitRow->addStretch(1);
  transitsLayout->addLayout(transitRow);
  transitsLayout->addWidget(pControlTransits, 1);

  btnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
  btnExport = named(new QPushButton(QStringLiteral("Export"), this), "btnExport");
  // With auto-default off, Enter is left to the default button set in the constructor.
  btnOK->setAutoDefault(false);
  btnExport->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnExport);
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pControlPT, 1);
  layout->addLayout(buttons);
  resize(900, 560);

  pmGridPopUp = named(new QMenu(this), "pmGridPopUp");
  gridAddNotification = pmGridPopUp->addAction(QStringLiteral("Add Notification"));
  gridAddNotification->setObjectName(QStringLiteral("gridAddNotification"));

  connect(btnOK, &QPushButton::clicked, this, &TfrmTrafficAnalysis::btnOKClick);
  connect(btnExport, &QPushButton::clicked, this, &TfrmTrafficAnalysis::btnExportClick);
  // activated fires only on user choices, so the window's own setCurrentIndex calls never reach
  // these handlers.
  connect(cbDestCountry, &QComboBox::activated, this, &TfrmTrafficAnalysis::cbDestCountryChange);
  connect(cbDestPort, &QComboBox::activated, this, &TfrmTrafficAnalysis::cbDestPortChange);
  connect(cbTransits, &QComboBox::activated, this, &TfrmTrafficAnalysis::cbTransitsChange);
  // Any page change loads: a click, Ctrl+Tab and the arrow keys on the tab bar alike. The window's own
  // page choices block the signal and load themselves.
  connect(pageControlShips, &QTabWidget::currentChanged, this, [this] { pageControlShipsChange(); });
  connect(pControlPT, &QTabWidget::currentChanged, this, &TfrmTrafficAnalysis::pControlPTChange);
  connect(gridAddNotification, &QAction::triggered, this, &TfrmTrafficAnalysis::gridAddNotificationClick);
  // Double-click works in all six lists, while the context menu is offered only in the four port
  // lists.
  for (QTreeWidget* list : {lstExpected, lstArrivals, lstInPorts, lstDepartures, lstEnter, lstExit}) {
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list](QTreeWidgetItem* item) { listDblClick(list, list->indexOfTopLevelItem(item)); });
  }
  for (QTreeWidget* list : {lstExpected, lstArrivals, lstInPorts, lstDepartures}) {
    connect(list, &QTreeWidget::customContextMenuRequested, this,
            [this, list](const QPoint& position) { lstContextPopup(list, position); });
  }
}

// The countries of the port table; the port table of the chart now loaded.
void TfrmTrafficAnalysis::buildCountryList() {
  const QSignalBlocker block(cbDestCountry);
  // The prompt is inserted at 0 with data -1 after the countries, so position 0 always means no
  // country. The generation records which port table the list was built from.
  cbDestCountry->clear();
  for (const TListEntry& country : CountriesOfPorts(portList))
    cbDestCountry->addItem(flagIcon(country.value), country.name, country.value);
  cbDestCountry->insertItem(0, translateText(QStringLiteral("tFrmTrafficAnalysisSelectCountry")), -1);
  cbDestCountry->setCurrentIndex(0);
  countryGeneration_ = portListGeneration;
}

void TfrmTrafficAnalysis::SetPort(int index) {
  // A negative index keeps the current port rather than clearing it.
  if (index < 0) return;
  PortIndex = index;
  rememberPort();
}

void TfrmTrafficAnalysis::rememberPort() {
  // The port code is kept with the table generation, so FormActivate can find the same port again
  // after a chart load renumbers the table.
  portCode_ = validPortIndex(PortIndex) ? portList[static_cast<std::size_t>(PortIndex)].code : QString();
  portGeneration_ = portListGeneration;
}

const TPortInfo* TfrmTrafficAnalysis::chosenPort() const {
  return validPortIndex(PortIndex) ? &portList[static_cast<std::size_t>(PortIndex)] : nullptr;
}

// --- Rows ------------------------------------------------------------------------------------------------

TTrafficRows& TfrmTrafficAnalysis::rowsOf(QTreeWidget* list) {
  // Any other list, a null pointer included, maps to exit_.
  if (list == lstExpected) return expected_;
  if (list == lstArrivals) return arrivals_;
  if (list == lstInPorts) return inPort_;
  if (list == lstDepartures) return departures_;
  if (list == lstEnter) return enter_;
  return exit_;
}

const TTrafficRows& TfrmTrafficAnalysis::Rows(QTreeWidget* list) const {
  // rowsOf changes nothing, so the const_cast only reuses its mapping.
  return const_cast<TfrmTrafficAnalysis*>(this)->rowsOf(list);
}

void TfrmTrafficAnalysis::showRows(QTreeWidget* list) {
  const TTrafficRows& rows = rowsOf(list);
  // Only the seven-column port lists get GT and DWT cells; the five-column transit lists stop at
  // destination.
  const bool tonnage = list->columnCount() > 5;
  // The widget is rebuilt entirely from the row store with painting off, so the store and the
  // widget always hold the same rows in the same order.
  list->setUpdatesEnabled(false);
  list->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TTrafficRow& row : rows) {
    QStringList texts = {row.caption, row.name, row.flag, ImoText(row.imo), row.destination};
    if (tonnage) texts << row.gt << row.dwt;
    items << new QTreeWidgetItem(texts);
  }
  list->addTopLevelItems(items);
  list->setUpdatesEnabled(true);
}

void TfrmTrafficAnalysis::clearList(QTreeWidget* list) {
  rowsOf(list).clear();
  showRows(list);
}

bool TfrmTrafficAnalysis::send(ServerRequest& r) {
  // The inputs stay disabled for the length of the request; a window without Query reports failure
  // without sending anything.
  const tdw::DisableWhileBusy busy({btnOK, btnExport, cbDestCountry, cbDestPort, cbTransits});
  return Query && Query(r);
}

// --- Showing and closing ---------------------------------------------------------------------------------

void TfrmTrafficAnalysis::FormActivate() {
  // Each showing starts fresh: the tonnage cache and the in-port and transit lists are emptied,
  // and every tab returns to its first page. Signals are blocked so the page resets trigger no
  // loads.
  GtDwtCache.Clear();
  clearList(lstInPorts);
  for (QTabWidget* pages : {pageControlShips, pControlPT, pControlTransits}) {
    const QSignalBlocker block(pages);
    pages->setCurrentIndex(0);
  }
  btnExport->setEnabled(false);
  // After a chart load the port table is another one: the port is found again by its code.
  if (countryGeneration_ != portListGeneration) buildCountryList();
  if (portGeneration_ != portListGeneration) {
    // An empty code yields no port; otherwise FindPortByCode supplies the port's index in the new
    // table.
    PortIndex = portCode_.isEmpty() ? -1 : FindPortByCode(portCode_);
    rememberPort();
  }
  // The transit list is kept between showings, and only its prompt text is refreshed.
  if (cbTransits->count() > 0) {
    cbTransits->setItemText(0, translateText(QStringLiteral("tFrmTrafficAnalysisSelectTransit")));
    cbTransits->setCurrentIndex(0);
  }
  for (QTreeWidget* list : {lstExpected, lstArrivals, lstInPorts, lstDepartures, lstEnter, lstExit}) {
    QTreeWidgetItem* header = list->headerItem();
    header->setText(0, list == lstExpected ? translateText(QStringLiteral("tFrmTrafficAnalysisETA"))
                                           : translateText(QStringLiteral("tFrmTrafficAnalysisTime")));
    header->setText(1, translateText(QStringLiteral("tFrmTrafficAnalysisName")));
    header->setText(2, translateText(QStringLiteral("tFrmTrafficAnalysisFlag")));
    header->setText(3, translateText(QStringLiteral("tFrmTrafficAnalysisIMO")));
    header->setText(4, translateText(QStringLiteral("tFrmTrafficAnalysisDest")));
  }
  clearList(lstEnter);
  clearList(lstExit);
  {
    const QSignalBlocker block(cbDestCountry);
    int index = 0;
    // The port's mid selects its country. A country missing from the list makes findData return
    // -1, which max turns into the prompt at 0.
    if (const TPortInfo* port = chosenPort()) index = std::max(0, cbDestCountry->findData(static_cast<int>(port->mid)));
    cbDestCountry->setCurrentIndex(index);
  }
  // Called directly because the blocked combo sent nothing; it refills the ports, and through
  // cbDestPortChange it loads the expected list.
  cbDestCountryChange();
}

void TfrmTrafficAnalysis::FormClose() {
  {
    const QSignalBlocker block(pageControlShips);
    pageControlShips->setCurrentIndex(PageExpected);
  }
  // Expected ships stay listed; FillExpected replaces them on the next port change.
  for (QTreeWidget* list : {lstEnter, lstExit, lstInPorts, lstArrivals, lstDepartures}) clearList(list);
  GtDwtCache.Clear();
}

// Every kind of dismissal closes the window as OK does.
void TfrmTrafficAnalysis::DismissRequested(Dismiss) { btnOKClick(); }

void TfrmTrafficAnalysis::btnOKClick() { accept(); }

// --- Country and port --------------------------------------------------------------------------------------

void TfrmTrafficAnalysis::cbDestCountryChange() {
  const QSignalBlocker block(cbDestPort);
  cbDestPort->clear();
  const int position = cbDestCountry->currentIndex();
  // Export is offered only once a country is chosen.
  btnExport->setEnabled(position > 0);
  if (position <= 0) {
    cbDestPort->addItem(translateText(QStringLiteral("tFrmTrafficAnalysisSelectPort")), -1);
    cbDestPort->setCurrentIndex(0);
    cbDestPort->setEnabled(false);
  } else if (const int country = cbDestCountry->itemData(position).toInt(); country >= 0) {
    // Hidden while filling so the combo does not repaint for each added port.
    cbDestPort->hide();
    // Item data are port-table indices, so findData below can select the current port.
    for (const TListEntry& port : PortsOfCountry(portList, country)) cbDestPort->addItem(port.name, port.value);
    cbDestPort->setEnabled(true);
    cbDestPort->setCurrentIndex(0);
    // The remembered port is selected only if it belongs to this country; otherwise the first port
    // of the country is chosen.
    if (PortIndex >= 0) {
      const int chosen = cbDestPort->findData(PortIndex);
      if (chosen >= 0) cbDestPort->setCurrentIndex(chosen);
    }
    cbDestPort->show();
  }
  // Always runs, so the lists follow the new port, or the lack of one.
  cbDestPortChange();
}

void TfrmTrafficAnalysis::cbDestPortChange() {
  // The prompt's -1 and an empty combo both leave no port chosen.
  PortIndex = cbDestPort->currentIndex() < 0 ? -1 : cbDestPort->currentData().toInt();
  rememberPort();
  // The server lists of the previous port are emptied, so the page load below asks again for the
  // new port.
  for (QTreeWidget* list : {lstInPorts, lstArrivals, lstDepartures}) clearList(list);
  {
    const QSignalBlocker block(pageControlShips);
    pageControlShips->setCurrentIndex(PageExpected);
  }
  FillExpected();
  if (const TPortInfo* port = chosenPort(); port && MoveMapToPort && MoveMap) MoveMap(*port);
  // Called directly because the page switch above was silent; the expected page gets its tonnage
  // here.
  pageControlShipsChange();
  MoveMapToPort = true;
}

// --- Lists -------------------------------------------------------------------------------------------------

void TfrmTrafficAnalysis::FillExpected() {
  const tdw::WaitCursor wait;
  const TPortInfo* port = chosenPort();
  // Without a port the previous port's vessels must not stay listed.
  expected_ = port && vessels ? ExpectedVessels(*vessels, port->code) : TTrafficRows{};
  showRows(lstExpected);
}

void TfrmTrafficAnalysis::pageControlShipsChange() {
  {
    const tdw::WaitCursor wait;
    switch (pageControlShips->currentIndex()) {
      case PageExpected:
        FillGtDwt(lstExpected);
        break;
      case PageArrivals:
      case PageDepartures:
        // Arrivals and departures come from one request, so the emptiness of the page being shown
        // decides whether both are fetched. A load that brings no rows is tried again on the next
        // visit.
        if (rowsOf(pageControlShips->currentIndex() == PageArrivals ? lstArrivals : lstDepartures).empty()) {
          FillPortCalls();
          FillGtDwt(lstArrivals);
          FillGtDwt(lstDepartures);
        }
        break;
      case PageInPort:
        if (inPort_.empty()) {
          FillInPort();
          FillGtDwt(lstInPorts);
        }
        break;
      default:
        break;
    }
    tdw::ProcessPendingMessages();
    tdw::ProcessPendingMessages();
  }
}

// The reply is parsed into a local, so a failed request or read leaves inPort_ and its list as
// they were.
void TfrmTrafficAnalysis::FillInPort() {
  const TPortInfo* port = chosenPort();
  if (!port) return;
  ServerRequest r = InfoScriptRequest(rkVesselsInPort, BuildInPortRequest(port->code));
  if (!send(r) || !vessels) return;
  TTrafficRows rows;
  if (!ReadInPort(r.output, *vessels, settings.utcTime, rows)) return;
  inPort_ = std::move(rows);
  showRows(lstInPorts);
}

void TfrmTrafficAnalysis::FillPortCalls() {
  const TPortInfo* port = chosenPort();
  if (!port) return;
  ServerRequest r = InfoScriptRequest(rkArrivalsDepartures, BuildPortCallsRequest(port->code));
  if (!send(r)) return;
  // ReadPortCalls writes straight into both stores; the lists are rebuilt only when it succeeds.
  if (!ReadPortCalls(r.output, settings.utcTime, arrivals_, departures_)) return;
  showRows(lstArrivals);
  showRows(lstDepartures);
}

void TfrmTrafficAnalysis::FillGtDwt(QTreeWidget* list) {
  TTrafficRows& rows = rowsOf(list);
  // Only the IMOs that GtDwtCache.ToAsk returns are requested, so an empty result skips the
  // server.
  const std::vector<std::uint32_t> imos = GtDwtCache.ToAsk(rows);
  if (!imos.empty()) {
    ServerRequest r = InfoScriptRequest(rkTonnage, BuildTonnageRequest(imos));
    if (send(r)) GtDwtCache.Apply(r.output);
  }
  // Runs even when the request fails, so rows show whatever the cache already holds.
  GtDwtCache.Show(rows);
  showRows(list);
}

// --- Transit zones -----------------------------------------------------------------------------------------

void TfrmTrafficAnalysis::pControlPTChange() {
  // Export follows the tab's own selection: a country on the ports tab, a zone on the transits
  // tab.
  if (pControlPT->currentIndex() == 0) {
    btnExport->setEnabled(cbDestCountry->currentIndex() > 0);
    return;
  }
  btnExport->setEnabled(cbTransits->currentIndex() > 0);
  // The zone list is fetched on the first visit to the transits tab. A failed fetch leaves it
  // empty, so the next visit tries again.
  if (cbTransits->count() == 0) LoadTransits();
}

void TfrmTrafficAnalysis::LoadTransits() {
  const tdw::WaitCursor wait;
  ServerRequest r = InfoScriptRequest(rkTransits, BuildTransitsRequest());
  std::vector<TListEntry> zones;
  if (!send(r) || !ReadTransits(r.output, zones)) return;
  const QSignalBlocker block(cbTransits);
  cbTransits->clear();
  // The prompt carries data 0, and cbTransitsChange loads events only for positions past it.
  cbTransits->addItem(translateText(QStringLiteral("tFrmTrafficAnalysisSelectTransit")), 0);
  for (const TListEntry& zone : zones) cbTransits->addItem(zone.name, zone.value);
  cbTransits->setCurrentIndex(0);
}

void TfrmTrafficAnalysis::cbTransitsChange() {
  const int position = cbTransits->currentIndex();
  btnExport->setEnabled(position > 0);
  if (position > 0) {
    FillTransitEvents(cbTransits->itemData(position).toInt());
    return;
  }
  // The prompt asks nothing of the server, but the previous zone's traffic must not stay listed.
  clearList(lstEnter);
  clearList(lstExit);
}

// Transit events use the same request kind and reply reader as port calls, filling enter_ and
// exit_. An exception is reported by its class name, and the lists then keep their previous rows.
void TfrmTrafficAnalysis::FillTransitEvents(int transitId) {
  const tdw::WaitCursor wait;
  if (transitId < 0) return;
  try {
    ServerRequest r = InfoScriptRequest(rkArrivalsDepartures, BuildTransitEventsRequest(transitId));
    if (!send(r)) return;
    if (!ReadPortCalls(r.output, settings.utcTime, enter_, exit_)) return;
  } catch (...) {
    tdw::dialogs().message(this, tdw::MessageKind::Error, tdw::currentExceptionClassName());
    return;
  }
  showRows(lstEnter);
  showRows(lstExit);
}

// --- Particulars and notifications ---------------------------------------------------------------------------

void TfrmTrafficAnalysis::listDblClick(QTreeWidget* list, int row) {
  const TTrafficRows& rows = rowsOf(list);
  // The row index comes from the widget; rows and widget match because showRows builds one from
  // the other.
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const TTrafficRow chosen = rows[static_cast<std::size_t>(row)];  // the window below may change the lists
  // This window closes only when the particulars window reports that it showed the vessel's
  // position.
  if (ShowShipInfo && ShowShipInfo(chosen.mmsi, chosen.imo)) btnOKClick();
}

bool TfrmTrafficAnalysis::lstContextPopup(QTreeWidget* list, const QPoint& position) {
  QTreeWidgetItem* item = list->itemAt(position);
  if (!item) return false;
  const TTrafficRows& rows = rowsOf(list);
  const int row = list->indexOfTopLevelItem(item);
  if (row < 0 || row >= static_cast<int>(rows.size())) return false;
  // Kept for gridAddNotificationClick; the menu item stays disabled when ImoIsValid rejects the
  // IMO.
  PopupImo = rows[static_cast<std::size_t>(row)].imo;
  gridAddNotification->setEnabled(tdw::triggers::ImoIsValid(PopupImo));
  pmGridPopUp->popup(list->viewport()->mapToGlobal(position));
  return true;
}

void TfrmTrafficAnalysis::gridAddNotificationClick() {
  if (!frmTriggers) return;
  frmTriggers->edtIMO->setText(QString::number(PopupImo));
  // Only a port of the table is a preset; without one the notifications window opens blank.
  if (const TPortInfo* port = chosenPort()) {
    // Port code and country are preset only when a port from the table is chosen.
    frmTriggers->PortLocode = port->code;
    frmTriggers->PortCountry = port->mid;
  }
  if (ShowTriggers) ShowTriggers();
}

void TfrmTrafficAnalysis::btnExportClick() {
  const bool ports = pControlPT->currentIndex() == 0;
  const QString port = cbDestPort->currentText();
  const QString country = cbDestCountry->currentText();
  const QString transit = cbTransits->currentText();
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  const std::tm today = tdw::gcc_localtime(tdw::gcc_time());
  const QString proposed =
      ExportFileName(ports ? port + QStringLiteral("-") + country : transit, today.tm_year + 1900, today.tm_mon + 1,
                     today.tm_mday);
  // A port export first loads any server list not yet fetched, before the file dialog appears, so
  // the wait comes even if the user then cancels. Transit lists are exported as they stand.
  if (ports) {
    const tdw::WaitCursor wait;
    if (inPort_.empty()) {
      FillInPort();
      FillGtDwt(lstInPorts);
    }
    if (arrivals_.empty()) {
      FillPortCalls();
      FillGtDwt(lstArrivals);
      FillGtDwt(lstDepartures);
    }
  }
  tdw::FileDialogRequest ask;
  ask.owner = this;
  ask.fileName = proposed;
  ask.filter = QStringLiteral("Microsoft Excel - Spreadsheet (*.xls)|*.xls");
  const auto chosen = tdw::dialogs().saveFile(ask);
  if (!chosen) return;
  const QString fileName = WithXlsSuffix(chosen->fileName);

  const auto captions = [](QTreeWidget* list) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c) texts << list->headerItem()->text(c);
    return texts;
  };
  // Strips the '&' mnemonic markers from tab captions to form the sheet names.
  const auto pageName = [](QTabWidget* pages, int index) { return pages->tabText(index).remove(QLatin1Char('&')); };
  // Each sheet points at a row store of this window; the pointers are used only by
  // BuildTrafficWorkbook below, within this call.
  std::vector<TExportSheet> sheets;
  if (ports) {
    const QString where = port + QStringLiteral(" (") + country + QStringLiteral(")");
    sheets = {{pageName(pageControlShips, PageExpected), QStringLiteral("Expected ships - ") + where,
               captions(lstExpected), &expected_},
              {pageName(pageControlShips, PageArrivals),
               QStringLiteral("Ship arrivals - ") + where + QStringLiteral(" for last 72 hours"), captions(lstArrivals),
               &arrivals_},
              {pageName(pageControlShips, PageInPort), QStringLiteral("Ships in port - ") + where, captions(lstInPorts),
               &inPort_},
              {pageName(pageControlShips, PageDepartures),
               QStringLiteral("Ship departures - ") + where + QStringLiteral(" for last 72 hours"),
               captions(lstDepartures), &departures_}};
  } else {
    sheets = {{pageName(pControlTransits, 0),
               QStringLiteral("Inbound traffic - ") + transit + QStringLiteral(" for last 72 hours"), captions(lstEnter),
               &enter_},
              {pageName(pControlTransits, 1),
               QStringLiteral("Outbound traffic - ") + transit + QStringLiteral(" for last 72 hours"), captions(lstExit),
               &exit_}};
  }
  tdw::XlsWorkbook book;
  BuildTrafficWorkbook(book, sheets, ports,
                       QStringLiteral("Report generated by Tidewise on ") +
                           TrafficTimeText(tdw::gcc_time(), settings.utcTime));
  if (!book.save(fileName.toStdString())) {
    tdw::dialogs().message(this, tdw::MessageKind::Error, QStringLiteral("Export failed"));
  }
}
