/*
 * Builds the vessel-selection window and runs its search. The constructor lays out the criteria
 * boxes, the result grid and its menu, connects the handlers and points the std::function hooks at
 * the other windows. Search reads the boxes into Criteria, asks the server for IMO numbers when
 * the criteria need it, then lets tdw::selection mark the store's vessels and refills grid_ from
 * them. The type boxes form a three-level cascade, and the destination boxes a country-then-port
 * pair that is rebuilt when portListGeneration changes. Boxes are changed under QSignalBlocker and
 * connected through activated, so only a user's pick runs a cascade handler; code that changes a
 * box calls the handler itself.
 */
#include "tools/frmselection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/protocols.h"
#include "core/translator.h"
#include "core/vessels.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "platform/waitcursor.h"
#include "tools/frmmanagemyships.h"
#include "tools/frmtriggers.h"
#include "tools/selectiongridview.h"
#include "tools/trafficdata.h"
#include "tools/triggersdata.h"
#include "widgets/windowcalls.h"
#include "widgets/defaultbutton.h"

using namespace tdw::selection;

TfrmSelection* frmSelection = nullptr;

namespace {

// Returns an empty icon when the index is outside the table, the entry is null or its flag image
// is null, so box items simply show no icon.
QIcon flagIcon(int country) {
  if (country < 0 || country >= kCountryCount || !CountryTable[static_cast<std::size_t>(country)]) return {};
  const QImage& flag = CountryTable[static_cast<std::size_t>(country)]->flag;
  return flag.isNull() ? QIcon() : QIcon(QPixmap::fromImage(flag));
}

// Signals are blocked, so no handler runs; callers that need the dependent boxes rebuilt call the
// handler afterwards, as btnResetClick does.
void selectFirst(QComboBox* box) {
  const QSignalBlocker block(box);
  box->setCurrentIndex(0);
}

// Empties a type box down to its "All" item, chosen.
void resetTypeBox(QComboBox* box) {
  const QSignalBlocker block(box);
  box->clear();
  box->addItem(translateText(QStringLiteral("tFrmSelectionAll")), QString());
  box->setCurrentIndex(0);
}

// Appends after the "All" item, so a type's position in the list is its box index minus one; the
// cascade handlers rely on this.
void addTypes(QComboBox* box, const std::vector<TypeEntry>& types) {
  const QSignalBlocker block(box);
  for (const TypeEntry& t : types) box->addItem(t.name, t.code);
}

// Item 0 of every code box is the "All" entry, so it maps to an empty code, which is what
// ReadCriteria and localChoice take to mean no choice.
QString chosenCode(const QComboBox* box) { return box->currentIndex() > 0 ? box->currentData().toString() : QString(); }

}  // namespace

// The global pointer is set before anything else. Each hook looks up its target window or call
// table only when it is called, so a window that does not exist yet is skipped rather than
// dereferenced.
TfrmSelection::TfrmSelection(QWidget* owner) : TToolWindow(owner), Query(ServerQuery) {
  frmSelection = this;
  setObjectName(QStringLiteral("frmSelection"));
  setWindowTitle(QStringLiteral("Vessels Selection"));
  ShowShipInfo = [](std::uint32_t mmsi, std::uint32_t imo) {
    if (toolWindowCalls.shipInfo) toolWindowCalls.shipInfo(mmsi, imo);
  };
  CenterOnVessel = [](std::uint32_t mmsi) {
    if (mainWindowCalls.centerOnVessel) mainWindowCalls.centerOnVessel(mmsi);
  };
  ShowTriggers = [] {
    if (frmTriggers) tdw::ShowModal(*frmTriggers);
  };
  // Counts as false when no isMyShip call is installed.
  IsMyShip = [](std::uint32_t mmsi) { return toolWindowCalls.isMyShip && toolWindowCalls.isMyShip(mmsi); };
  AddShip = [](std::uint32_t mmsi, std::uint32_t imo, const QString& name) {
    if (frmManageMyShips) frmManageMyShips->AddShip(mmsi, imo, name);
  };
  AddShips = [](const std::vector<tdw::MyShipToAdd>& list) {
    if (frmManageMyShips) frmManageMyShips->AddShips(list);
  };
  SetClipboardText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };

  buildLayout();
  buildGridMenu();
  QImage up, down;
  LoadGraphicFromResource(up, QStringLiteral("ICON_ASC"));
  LoadGraphicFromResource(down, QStringLiteral("ICON_DESC"));
  resultGrid->SetArrows(up, down);
  // Seven headers, the last two fixed text rather than translated.
  resultGrid->SetHeaders({translateText(QStringLiteral("tFrmSelectionGrid_0")),
                          translateText(QStringLiteral("tFrmSelectionGrid_1")),
                          translateText(QStringLiteral("tFrmSelectionGrid_2")),
                          translateText(QStringLiteral("tFrmSelectionGrid_3")),
                          translateText(QStringLiteral("tFrmSelectionGrid_4")), QStringLiteral("ETA"),
                          QStringLiteral("IMO")});
  buildDestinationCountries();
  buildFlagList();
  buildTypeList();
  {
    // Starts disabled with only its placeholder; it is enabled only once cbDestCountryChange has
    // filled it for a chosen country.
    const QSignalBlocker block(cbDestPort);
    cbDestPort->clear();
    cbDestPort->addItem(translateText(QStringLiteral("tFrmSelectionPort")), QString());
    cbDestPort->setCurrentIndex(0);
    cbDestPort->setEnabled(false);
  }
  resultGrid->RowsChanged();
  SelectedCount = 0;
  // Combined with setDefault in buildLayout and the autoDefault(false) on the other buttons,
  // btnSearch is the only default button.
  tdw::MakeDefaultButton(btnSearch);  // Enter runs it, wherever the focus is
}

TfrmSelection::~TfrmSelection() {
  // Cleared only when the global still points at this window.
  if (frmSelection == this) frmSelection = nullptr;
}

// --- Construction ------------------------------------------------------------------------------------------

void TfrmSelection::buildLayout() {
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  const auto label = [&](const char* text, const char* name, QWidget* parent) {
    return named(new QLabel(QLatin1String(text), parent), name);
  };
  // A width of 0 leaves the edit's width to the layout.
  const auto edit = [&](const char* name, QWidget* parent, int width = 0) {
    auto* e = named(new QLineEdit(parent), name);
    if (width > 0) e->setFixedWidth(width);
    return e;
  };

  // Vessel: name, flag, type and destination (tested on the store, the type asked of the server).
  auto* grpVessel = named(new QGroupBox(QStringLiteral("Vessel"), this), "grpVessel");
  lblVesselName = edit("lblVesselName", grpVessel);
  cbFlag = named(new QComboBox(grpVessel), "cbFlag");
  cbTypeL2 = named(new QComboBox(grpVessel), "cbTypeL2");
  cbTypeL3 = named(new QComboBox(grpVessel), "cbTypeL3");
  cbTypeL4 = named(new QComboBox(grpVessel), "cbTypeL4");
  cbDestCountry = named(new QComboBox(grpVessel), "cbDestCountry");
  cbDestPort = named(new QComboBox(grpVessel), "cbDestPort");
  for (QComboBox* box : {cbFlag, cbDestCountry}) box->setIconSize(QSize(23, 13));
  for (QComboBox* box : {cbFlag, cbTypeL2, cbTypeL3, cbTypeL4, cbDestCountry, cbDestPort}) {
    box->setMinimumWidth(200);
    box->setMaxVisibleItems(20);
  }
  auto* vesselLayout = new QGridLayout(grpVessel);
  vesselLayout->addWidget(label("Vessel name", "lblC_VesselName", grpVessel), 0, 0);
  vesselLayout->addWidget(lblVesselName, 0, 1);
  vesselLayout->addWidget(label("Flag", "lblC_Flag", grpVessel), 1, 0);
  vesselLayout->addWidget(cbFlag, 1, 1);
  vesselLayout->addWidget(label("Type", "lblC_Type", grpVessel), 2, 0);
  vesselLayout->addWidget(cbTypeL2, 2, 1);
  vesselLayout->addWidget(cbTypeL3, 3, 1);
  vesselLayout->addWidget(cbTypeL4, 4, 1);
  vesselLayout->addWidget(label("Destination", "lblC_Destination", grpVessel), 5, 0);
  vesselLayout->addWidget(cbDestCountry, 5, 1);
  vesselLayout->addWidget(cbDestPort, 6, 1);
  vesselLayout->setColumnStretch(1, 1);

  // Ranges: draught, length and beam (the store), deadweight and gross tonnage (the server).
  auto* grpRanges = named(new QGroupBox(QStringLiteral("Dimensions and tonnage"), this), "grpRanges");
  auto* rangesLayout = new QGridLayout(grpRanges);
  // One entry per range row; from and to are pointers to the member pointers, so the loop below
  // creates the edits and stores them straight into the members.
  const struct {
    const char* caption;
    const char* name;
    QLineEdit** from;
    QLineEdit** to;
    const char* fromName;
    const char* toName;
  } ranges[] = {
      {"Draught (m)", "lblC_Draught", &txtDraughtFrom, &txtDraughtTo, "txtDraughtFrom", "txtDraughtTo"},
      {"Length (m)", "lblC_Length", &txtLengthFrom, &txtLengthTo, "txtLengthFrom", "txtLengthTo"},
      {"Beam (m)", "lblC_Beam", &txtBeamFrom, &txtBeamTo, "txtBeamFrom", "txtBeamTo"},
      {"Deadweight (t)", "lblC_Deadweight", &txtDeadweightFrom, &txtDeadweightTo, "txtDeadweightFrom",
       "txtDeadweightTo"},
      {"Gross tonnage", "lblC_Gross", &txtGrossFrom, &txtGrossTo, "txtGrossFrom", "txtGrossTo"},
  };
  int row = 0;
  for (const auto& r : ranges) {
    *r.from = edit(r.fromName, grpRanges, 80);
    *r.to = edit(r.toName, grpRanges, 80);
    // Names are numbered from 1, giving lblFrom1 to lblFrom5 and lblTo1 to lblTo5 for the five
    // ranges.
    QLabel* from = label("from", QByteArray("lblFrom").append(QByteArray::number(row + 1)).constData(), grpRanges);
    QLabel* to = label("to", QByteArray("lblTo").append(QByteArray::number(row + 1)).constData(), grpRanges);
    fromLabels.push_back(from);
    toLabels.push_back(to);
    rangesLayout->addWidget(label(r.caption, r.name, grpRanges), row, 0);
    rangesLayout->addWidget(from, row, 1, Qt::AlignRight);
    rangesLayout->addWidget(*r.from, row, 2);
    rangesLayout->addWidget(to, row, 3, Qt::AlignRight);
    rangesLayout->addWidget(*r.to, row, 4);
    ++row;
  }
  rangesLayout->setColumnStretch(5, 1);

  // Companies (the server).
  auto* grpCompanies = named(new QGroupBox(QStringLiteral("Companies"), this), "grpCompanies");
  txtOOM = edit("txtOOM", grpCompanies);
  txtPI = edit("txtPI", grpCompanies);
  txtCS = edit("txtCS", grpCompanies);
  auto* companiesLayout = new QGridLayout(grpCompanies);
  companiesLayout->addWidget(label("Owner / Manager / Operator", "lblC_OOM", grpCompanies), 0, 0);
  companiesLayout->addWidget(txtOOM, 0, 1);
  companiesLayout->addWidget(label("P&I club", "lblC_PI", grpCompanies), 1, 0);
  companiesLayout->addWidget(txtPI, 1, 1);
  companiesLayout->addWidget(label("Classification society", "lblC_CS", grpCompanies), 2, 0);
  companiesLayout->addWidget(txtCS, 2, 1);
  companiesLayout->setColumnStretch(1, 1);

  chkAppend = named(new QCheckBox(QStringLiteral("Append to current selection"), this), "chkAppend");
  btnSearch = named(new QPushButton(QStringLiteral("Search"), this), "btnSearch");
  btnReset = named(new QPushButton(QStringLiteral("Clear All"), this), "btnReset");
  btnOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
  // With autoDefault off, focus moving to Clear All or OK does not make that button the one Enter
  // presses.
  for (QPushButton* b : {btnSearch, btnReset, btnOK}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
  }
  btnSearch->setDefault(true);

  resultGrid = named(new TSelectionGridView(grid_, this), "resultGrid");
  resultGrid->setMinimumHeight(15 * 20 + 4);
  // Both filters route presses and moves to eventFilter, which handles the right-click menu and
  // the sort cursor.
  resultGrid->viewport()->installEventFilter(this);
  resultGrid->horizontalHeader()->installEventFilter(this);

  auto* status = named(new QStatusBar(this), "StatusBar");
  status->setSizeGripEnabled(false);
  lblT_VesselsCnt = named(new QLabel(QStringLiteral("0"), status), "lblT_VesselsCnt");
  lblT_VesselsCnt->setMinimumWidth(80);
  status->addWidget(label("Vessels count:", "lblT_VesselsCount", status));
  status->addWidget(lblT_VesselsCnt);

  auto* left = new QVBoxLayout;
  left->addWidget(grpVessel);
  auto* right = new QVBoxLayout;
  right->addWidget(grpRanges);
  right->addWidget(grpCompanies);
  auto* criteria = new QHBoxLayout;
  criteria->addLayout(left, 1);
  criteria->addLayout(right, 1);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(chkAppend);
  searchRow->addStretch(1);
  searchRow->addWidget(btnReset);
  searchRow->addWidget(btnSearch);
  auto* okRow = new QHBoxLayout;
  okRow->addWidget(status, 1);
  okRow->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(criteria);
  layout->addLayout(searchRow);
  layout->addWidget(resultGrid, 1);
  layout->addLayout(okRow);
  resize(900, 760);

  connect(btnSearch, &QPushButton::clicked, this, &TfrmSelection::btnSearchClick);
  connect(btnReset, &QPushButton::clicked, this, &TfrmSelection::btnResetClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSelection::btnOKClick);
  // activated fires only for a user's choice, never for setCurrentIndex in code, so the cascades
  // run only when the user picks or when code calls them directly.
  connect(cbDestCountry, &QComboBox::activated, this, &TfrmSelection::cbDestCountryChange);
  connect(cbTypeL2, &QComboBox::activated, this, &TfrmSelection::cbTypeL2Change);
  connect(cbTypeL3, &QComboBox::activated, this, &TfrmSelection::cbTypeL3Change);
  connect(resultGrid->horizontalHeader(), &QHeaderView::sectionPressed, this, &TfrmSelection::resultGridHeaderPress);
  connect(resultGrid, &QAbstractItemView::doubleClicked, this, &TfrmSelection::resultGridDblClick);
}

void TfrmSelection::buildGridMenu() {
  gridMenu = new QMenu(this);
  gridMenu->setObjectName(QStringLiteral("gridMenu"));
  // Each entry is connected to a member handler and returned, so the caller can keep the action
  // and enable or disable it before the menu pops up.
  const auto entry = [this](const char* text, const char* name, void (TfrmSelection::*handler)()) {
    QAction* a = gridMenu->addAction(QLatin1String(text));
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  gridMenuCopyRow = entry("Copy row to clipboard", "gridMenuCopyRow", &TfrmSelection::gridMenuCopyRowClick);
  gridMenuCopyAll = entry("Copy all to clipboard", "gridMenuCopyAll", &TfrmSelection::gridMenuCopyAllClick);
  gridMenu->addSeparator();
  gridMenuInfo = entry("Show vessel info", "gridMenuInfo", &TfrmSelection::gridMenuInfoClick);
  gridMenu->addSeparator();
  gridAddToMyShips = entry("Add to My Ships", "gridAddToMyShips", &TfrmSelection::gridAddToMyShipsClick);
  gridAllAddToMyShips =
      entry("Add All to My Ships", "gridAllAddToMyShips", &TfrmSelection::gridAllAddToMyShipsClick);
  gridAddNotification = entry("Add Notification", "gridAddNotification", &TfrmSelection::gridAddNotificationClick);
}

// The flag box: every country of the table once by name.
void TfrmSelection::buildFlagList() {
  // Walks indexes 0 to 999 and keeps the first index seen for each name, so a country with several
  // entries appears once with its lowest index as item data.
  std::vector<tdw::triggers::TListEntry> countries;
  for (int mid = 0; mid < 1000; ++mid) {
    const TCountryInfo* country = CountryTable[static_cast<std::size_t>(mid)];
    if (!country || country->name.isEmpty()) continue;
    const bool known = std::any_of(countries.begin(), countries.end(),
                                   [&](const tdw::triggers::TListEntry& e) { return e.name == country->name; });
    if (!known) countries.push_back({country->name, mid});
  }
  // Names are compared with tdw::triggers::NameLess; the "All" item is added after sorting, so it
  // stays at position 0 with data -1.
  std::stable_sort(countries.begin(), countries.end(),
                   [](const auto& a, const auto& b) { return tdw::triggers::NameLess(a.name, b.name); });
  const QSignalBlocker block(cbFlag);
  cbFlag->clear();
  cbFlag->addItem(translateText(QStringLiteral("tFrmSelectionAll")), -1);
  for (const auto& c : countries) cbFlag->addItem(flagIcon(c.value), c.name, c.value);
  cbFlag->setCurrentIndex(0);
}

// The destination countries: those of the port table of the chart now loaded.
void TfrmSelection::buildDestinationCountries() {
  const QSignalBlocker block(cbDestCountry);
  cbDestCountry->clear();
  cbDestCountry->addItem(translateText(QStringLiteral("tFrmSelectionCAll")), -1);
  for (const auto& country : tdw::traffic::CountriesOfPorts(portList))
    cbDestCountry->addItem(flagIcon(country.value), country.name, country.value);
  cbDestCountry->setCurrentIndex(0);
  // Records which port table the boxes came from, so refreshDestinations can skip rebuilding while
  // it has not changed.
  destinationsGeneration_ = portListGeneration;
}

void TfrmSelection::buildTypeList() {
  // No container: the type boxes offer "All" only.
  if (!tdw::swallowed("selection: the types of json.dat",
                      [this] { vesselTypeTree = LoadJsonFile(QStringLiteral("types.json"), true); }))
    vesselTypeTree.reset();
  resetTypeBox(cbTypeL2);
  addTypes(cbTypeL2, FirstLevelTypes(vesselTypeTree.get()));
  resetTypeBox(cbTypeL3);
  resetTypeBox(cbTypeL4);
  cbTypeL3->setEnabled(false);
  cbTypeL4->setEnabled(false);
}

// After a chart load the port table is another one: the boxes are rebuilt from it, keeping the
// country and the port by their identity.
void TfrmSelection::refreshDestinations() {
  // Nothing to do while the boxes were built from the current port table.
  if (destinationsGeneration_ == portListGeneration) return;
  // The country is kept by its table index and the port by its code, not by box position, because
  // positions change when the table does.
  const int country = cbDestCountry->currentIndex() > 0 ? cbDestCountry->currentData().toInt() : -1;
  const QString port = chosenCode(cbDestPort);
  buildDestinationCountries();
  {
    const QSignalBlocker block(cbDestCountry);
    // Example: country index 42 was chosen; if the new boxes still hold 42, findData returns its
    // position, otherwise -1, and std::max makes that 0, the all-countries item.
    cbDestCountry->setCurrentIndex(std::max(0, country >= 0 ? cbDestCountry->findData(country) : 0));
  }
  // Called directly because the index was set under a signal blocker; it refills the port box for
  // the restored country.
  cbDestCountryChange();
  // A port is restored only when its code is found at a position above the "All ports" item;
  // otherwise that item stays chosen.
  if (const int at = port.isEmpty() ? -1 : cbDestPort->findData(port); at > 0) {
    const QSignalBlocker block(cbDestPort);
    cbDestPort->setCurrentIndex(at);
  }
}

// --- Showing and closing -------------------------------------------------------------------------------

void TfrmSelection::FormActivate() {
  // Each showing starts unsorted, with the current cell on row 1, column 0.
  grid_.ResetSort();
  resultGrid->SetCurrentCell(1, 0);
  resultGrid->SortStateChanged();
  for (QLabel* l : fromLabels) l->setText(fromLabels.front()->text());
  for (QLabel* l : toLabels) l->setText(toLabels.front()->text());
  lblT_VesselsCnt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Catches up with a chart load made while the window was hidden.
  refreshDestinations();
}

// Every way of dismissing the window acts like OK and accepts it.
void TfrmSelection::DismissRequested(Dismiss) { btnOKClick(); }

void TfrmSelection::btnOKClick() { accept(); }

// --- Criteria boxes --------------------------------------------------------------------------------------

void TfrmSelection::cbDestCountryChange() {
  const QSignalBlocker block(cbDestPort);
  cbDestPort->clear();
  const int position = cbDestCountry->currentIndex();
  // Without a country the port box keeps only its placeholder and is disabled; ReadCriteria and
  // localChoice read that disabled state as "no destination chosen".
  if (position <= 0) {
    cbDestPort->addItem(translateText(QStringLiteral("tFrmSelectionPort")), QString());
    cbDestPort->setCurrentIndex(0);
    cbDestPort->setEnabled(false);
    return;
  }
  // The box stays hidden while it is filled and is shown again once the "All ports" item is in
  // place.
  cbDestPort->hide();
  for (const auto& port : tdw::traffic::PortsOfCountry(portList, cbDestCountry->itemData(position).toInt()))
    cbDestPort->addItem(port.name, portList[static_cast<std::size_t>(port.value)].code);
  cbDestPort->setEnabled(true);
  // "All ports" is inserted in front after the ports are added, so it sits at index 0 with an
  // empty code and is chosen by default.
  cbDestPort->insertItem(0, translateText(QStringLiteral("tFrmSelectionAllPorts")), QString());
  cbDestPort->setCurrentIndex(0);
  cbDestPort->show();
}

void TfrmSelection::cbTypeL2Change() {
  resetTypeBox(cbTypeL3);
  resetTypeBox(cbTypeL4);
  // Example: the third item (index 2) of cbTypeL2 asks SecondLevelTypes for first-level entry 1,
  // because index 0 is "All".
  if (cbTypeL2->currentIndex() > 0)
    addTypes(cbTypeL3, SecondLevelTypes(vesselTypeTree.get(), cbTypeL2->currentIndex() - 1));
  // Enabled only when something beyond "All" was added.
  cbTypeL3->setEnabled(cbTypeL3->count() > 1);
  cbTypeL4->setEnabled(false);
}

void TfrmSelection::cbTypeL3Change() {
  resetTypeBox(cbTypeL4);
  // Both upper levels must be real choices; the indexes are shifted by one for the "All" items as
  // in cbTypeL2Change.
  if (cbTypeL2->currentIndex() > 0 && cbTypeL3->currentIndex() > 0) {
    addTypes(cbTypeL4,
             ThirdLevelTypes(vesselTypeTree.get(), cbTypeL2->currentIndex() - 1, cbTypeL3->currentIndex() - 1));
  }
  cbTypeL4->setEnabled(cbTypeL4->count() > 1);
}

// --- The search ------------------------------------------------------------------------------------------

bool TfrmSelection::ReadCriteria() {
  // Only the raw texts and choices are gathered here; tdw::selection::ReadCriteria parses them
  // into Criteria and returns false when they cannot be read, which btnSearchClick reports as
  // wrong criteria.
  CriteriaTexts t;
  t.vesselName = lblVesselName->text();
  t.draughtFrom = txtDraughtFrom->text();
  t.draughtTo = txtDraughtTo->text();
  t.lengthFrom = txtLengthFrom->text();
  t.lengthTo = txtLengthTo->text();
  t.beamFrom = txtBeamFrom->text();
  t.beamTo = txtBeamTo->text();
  t.dwtFrom = txtDeadweightFrom->text();
  t.dwtTo = txtDeadweightTo->text();
  t.gtFrom = txtGrossFrom->text();
  t.gtTo = txtGrossTo->text();
  t.oom = txtOOM->text();
  t.pi = txtPI->text();
  t.cs = txtCS->text();
  t.typeL2 = chosenCode(cbTypeL2);
  t.typeL3 = chosenCode(cbTypeL3);
  t.typeL4 = chosenCode(cbTypeL4);
  t.flagChosen = cbFlag->currentIndex() > 0;
  // isEnabledTo(this) looks only at the box and its parents inside this window, so a hidden window
  // does not make it read as disabled.
  t.destinationChosen = cbDestPort->isEnabledTo(this);
  return tdw::selection::ReadCriteria(t, Criteria);
}

LocalChoice TfrmSelection::localChoice() const {
  LocalChoice c;
  c.destination = cbDestPort->isEnabledTo(this);
  c.portCode = chosenCode(cbDestPort);
  const int country = cbDestCountry->currentIndex() > 0 ? cbDestCountry->currentData().toInt() : -1;
  // The ISO code is filled only for an in-range index with a table entry; otherwise countryIso
  // stays empty.
  if (country >= 0 && country < kCountryCount && CountryTable[static_cast<std::size_t>(country)])
    c.countryIso = CountryTable[static_cast<std::size_t>(country)]->iso;
  // The flag is passed by its displayed name, not its index.
  c.flagName = cbFlag->currentIndex() > 0 ? cbFlag->currentText() : QString();
  c.vesselName = lblVesselName->text();
  return c;
}

void TfrmSelection::btnSearchClick() {
  // The sort is reset before the criteria are read, so even a rejected search leaves the grid
  // unsorted.
  grid_.ResetSort();
  resultGrid->SortStateChanged();
  if (!ReadCriteria()) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eFrmSelectionWrongCriteria")));
    return;
  }
  // Criteria that need neither the server nor the store are refused before anything is changed.
  if (!Criteria.serverQuery && !Criteria.localQuery) {
    tdw::dialogs().message(this, tdw::MessageKind::Information, translateText(QStringLiteral("eFrmSelectionNoCriteria")));
    return;
  }
  // Without an answer from the server nothing is changed: the earlier selection stays as it was.
  if (Criteria.serverQuery && !QueryParticulars()) return;
  const tdw::WaitCursor wait;
  // ApplySelection marks the store, and the count and grid are refreshed from that result in this
  // order.
  ApplySelection();
  lblT_VesselsCnt->setText(QString::number(SelectedCount));
  FillGrid();
}

bool TfrmSelection::QueryParticulars() {
  // Emptied first, so a failed query leaves no IMO numbers from an earlier search.
  selectionImoList.clear();
  ServerRequest r = InfoScriptRequest(rkSelection, BuildQuery(Criteria.query));
  // The request shows no failure message of its own; every failure is reported below instead.
  r.ownFailureMessage = true;  // eFrmSelectionServer below
  bool answered = false;
  {
    // Search, Clear All and OK are disabled while the query blocks; pending events are processed
    // before the call, so the disabled buttons and wait cursor take effect first.
    const tdw::DisableWhileBusy busy({btnSearch, btnReset, btnOK});
    const tdw::WaitCursor wait;
    tdw::ProcessPendingMessages();
    // An empty Query hook counts as no answer and ends in the server error message.
    answered = Query && Query(r);
  }
  std::vector<std::uint32_t> imos;
  QString error;
  // A reply that is missing or cannot be read falls through to the generic server error; a reply
  // carrying an error shows that error's text as a warning instead.
  switch (answered ? ReadSelectionReply(r.output, imos, error) : ReplyKind::Unreadable) {
    case ReplyKind::ImoList:
      selectionImoList = std::move(imos);
      return true;
    case ReplyKind::Error:
      tdw::dialogs().message(this, tdw::MessageKind::Warning, error);
      return false;
    case ReplyKind::Unreadable:
      break;
  }
  tdw::dialogs().message(this, tdw::MessageKind::Error, translateText(QStringLiteral("eFrmSelectionServer")));
  return false;
}

void TfrmSelection::ApplySelection() {
  // Without a store, SelectedCount keeps its earlier value.
  if (!vessels) return;
  // With Append checked the new matches are added to the vessels already selected rather than
  // replacing them.
  SelectedCount =
      tdw::selection::ApplySelection(*vessels, Criteria, localChoice(), selectionImoList, chkAppend->isChecked());
}

void TfrmSelection::FillGrid() {
  if (vessels) grid_.Fill(*vessels);
  resultGrid->RowsChanged();
}

void TfrmSelection::SortGrid(int column) {
  // Redraws only when the grid reports that it sorted.
  if (!vessels || !grid_.Sort(column, *vessels)) return;
  resultGrid->RowsChanged(true);
}

void TfrmSelection::ClearAll() {
  // Every line edit of the window is emptied, the vessel name and all ten range fields included.
  for (QLineEdit* e : findChildren<QLineEdit*>()) e->clear();
  // Signals are blocked here, so the dependent port and type boxes are rebuilt by btnResetClick
  // afterwards.
  for (QComboBox* box : {cbFlag, cbTypeL2, cbTypeL3, cbTypeL4, cbDestCountry, cbDestPort}) selectFirst(box);
  grid_.Clear();
  resultGrid->RowsChanged();
  SelectedCount = 0;
  // The store's selected flags are cleared as well, not only the grid.
  if (vessels) ClearSelection(*vessels);
  lblT_VesselsCnt->setText(QStringLiteral("0"));
}

void TfrmSelection::btnResetClick() {
  ClearAll();
  // Re-run by hand because ClearAll changed the boxes under signal blockers: the port box returns
  // to its disabled placeholder and the lower type levels are emptied.
  cbDestCountryChange();
  cbTypeL2Change();
}

// --- The grid's mouse ---------------------------------------------------------------------------------------

bool TfrmSelection::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* header = resultGrid ? resultGrid->horizontalHeader() : nullptr;
  if (header && watched == header && event->type() == QEvent::MouseMove) {
    const int column = header->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Columns from ColName to ColImo are the ones resultGridHeaderPress sorts, so only they get
    // the pointing-hand cursor.
    header->setCursor(column >= ColName && column <= ColImo ? Qt::PointingHandCursor : Qt::ArrowCursor);
  } else if (resultGrid && watched == resultGrid->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Returning true consumes a right-click that opened the menu; left presses return false so the
    // grid still selects normally.
    if (resultGridMouseDown(mouse->button(), mouse->position().toPoint())) return true;
  }
  return TToolWindow::eventFilter(watched, event);
}

void TfrmSelection::resultGridHeaderPress(int column) {
  if (column >= ColName && column <= ColImo) SortGrid(column);
}

bool TfrmSelection::resultGridMouseDown(Qt::MouseButton button, const QPoint& viewportPoint) {
  const int row = resultGrid->GridRowAt(viewportPoint);
  if (button == Qt::LeftButton) {
    // Remembered for resultGridDblClick: only a row greater than 0 counts as a data row, so a
    // double click elsewhere does nothing.
    pressOnDataRow_ = row > 0;
    return false;
  }
  // Right clicks off a listed row fall through to the grid unchanged.
  if (button != Qt::RightButton || !grid_.Row(row)) return false;
  const int column = std::max(0, resultGrid->columnAt(viewportPoint.x()));
  // The clicked cell becomes current first, so the menu handlers act on this row through
  // currentVessel.
  resultGrid->SetCurrentCell(row, column);
  const GridRow* r = grid_.Row(row);
  // The two items are enabled per row before popping up; the others are always enabled and check
  // their row when they run.
  gridAddToMyShips->setEnabled(CanAddToMyShips(r, IsMyShip));
  gridAddNotification->setEnabled(vessels && CanAddNotification(r, *vessels));
  gridMenu->popup(resultGrid->viewport()->mapToGlobal(viewportPoint));
  return true;
}

void TfrmSelection::resultGridDblClick() {
  if (!pressOnDataRow_) return;
  // Centres the chart only when the row's vessel is still in the store and the hook is set.
  if (CVessel* v = currentVessel(); v && CenterOnVessel) CenterOnVessel(v->MMSI);
}

CVessel* TfrmSelection::currentVessel() const {
  const GridRow* row = grid_.Row(resultGrid->CurrentGridRow());
  // Rows hold MMSI numbers, so the vessel is looked up in the store each time and is null once it
  // is gone.
  return row && vessels ? vessels->Find(row->mmsi) : nullptr;
}

// --- The grid's menu ----------------------------------------------------------------------------------------

void TfrmSelection::gridMenuCopyRowClick() {
  if (SetClipboardText) SetClipboardText(grid_.CopyRowText(resultGrid->CurrentGridRow()));
}

void TfrmSelection::gridMenuCopyAllClick() {
  // Nothing is copied unless the grid has more than one row.
  if (grid_.RowCount() > 1 && SetClipboardText) SetClipboardText(grid_.CopyAllText(resultGrid->Headers()));
}

void TfrmSelection::gridMenuInfoClick() {
  if (const CVessel* v = currentVessel(); v && ShowShipInfo) ShowShipInfo(v->MMSI, v->IMO);
}

void TfrmSelection::gridAddToMyShipsClick() {
  if (const CVessel* v = currentVessel(); v && AddShip) AddShip(v->MMSI, v->IMO, v->Name());
}

void TfrmSelection::gridAllAddToMyShipsClick() {
  // Builds the list from every grid row and passes it to My Ships in one call; ShipsToAdd is given
  // IsMyShip as well.
  if (vessels && AddShips) AddShips(ShipsToAdd(grid_, *vessels, IsMyShip));
}

void TfrmSelection::gridAddNotificationClick() {
  const CVessel* v = currentVessel();
  // Only a vessel with a valid IMO number can get a notification, and only when the triggers
  // window exists.
  if (!v || !tdw::triggers::ImoIsValid(v->IMO) || !frmTriggers) return;
  // The port presets are set only when the vessel has destination text and that code is found in
  // portList; otherwise the triggers window keeps its earlier port values.
  if (const int port = v->texts.Bytes(VesselTexts::DestPort).empty() ? -1 : FindPortByCode(v->DestPort()); port >= 0) {
    frmTriggers->PortCountry = portList[static_cast<std::size_t>(port)].mid;
    frmTriggers->PortLocode = portList[static_cast<std::size_t>(port)].code;
  }
  frmTriggers->edtIMO->setText(QString::number(v->IMO));
  // The IMO field is filled before the triggers window is shown modally.
  if (ShowTriggers) ShowTriggers();
}
