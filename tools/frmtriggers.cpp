/*
 * Runs the event notifications window. The user picks a port (by country) or a transit zone, an
 * IMO number and an event, then adds, updates or deletes that rule on the server; the window also
 * changes the account's e-mail and mobile number and shows a map of the chosen zone. Each
 * activation resets the controls, then LoadTriggers fetches zones, rules, the text-message log and
 * contact data in one request, and radioPortTranist rebuilds the country and zone lists from those
 * zones. ruleRows_ and logRows_ hold the grid texts, padded with blank rows, and the grids are
 * redrawn from them. The zone combo, the IMO field and the rule grid keep each other in step
 * through cbTriggersChange, edtIMOChange and gridTriggersSelectCell, with SelectingRow set while a
 * row is loaded, and every request goes through send and the replaceable Query.
 */
#include "tools/frmtriggers.h"

#include <QActionGroup>
#include <QCheckBox>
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
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/datatables.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/jpeg.h"
#include "platform/waitcursor.h"
#include "tools/frmportimage.h"
#include "widgets/defaultbutton.h"

using namespace tdw::triggers;

// Set by the constructor; the destructor clears it only while it still points at that window.
TfrmTriggers* frmTriggers = nullptr;

namespace {

constexpr int VisibleRows = 17;  // the grids' rows below the header after ClearGrid
// Column widths in pixels. Each set sums to 813, so makeGrid gives both grids the same minimum
// width.
constexpr int RuleWidths[GridColumns] = {202, 106, 233, 134, 80, 58};
constexpr int LogWidths[GridColumns] = {122, 116, 148, 156, 127, 144};

// Builds a read-only table of VisibleRows rows that selects whole rows, with fixed column widths
// and no row header. Its minimum width is both frame edges, plus the always-shown vertical scroll
// bar, plus the column widths (2 × frame + bar + 813 for either table). Since the horizontal bar
// is off, no column gets squeezed below its set width.
QTableWidget* makeGrid(const char* name, const int (&widths)[GridColumns], QWidget* parent) {
  auto* grid = new QTableWidget(VisibleRows, GridColumns, parent);
  grid->setObjectName(QLatin1String(name));
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setStretchLastSection(true);  // the last column takes what the window adds
  for (int c = 0; c < GridColumns; ++c) grid->setColumnWidth(c, widths[c]);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setWordWrap(false);
  int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
  for (int w : widths) width += w;
  grid->setMinimumWidth(width);
  return grid;
}

// Sets the row count from rows and puts a new item in each cell, with its text taken from
// shown(row, column); rows itself supplies only the count. Painting is off during the fill, so the
// table is redrawn once. rightAlignImo right-aligns column 1, the IMO number of the rule grid.
void fillGrid(QTableWidget* grid, const std::vector<GridRow>& rows,
              const std::function<QString(int row, int column)>& shown, bool rightAlignImo) {
  grid->setUpdatesEnabled(false);
  grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < grid->rowCount(); ++r) {
    for (int c = 0; c < GridColumns; ++c) {
      auto* item = new QTableWidgetItem(shown(r, c));
      if (rightAlignImo && c == 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->setItem(r, c, item);
    }
  }
  grid->setUpdatesEnabled(true);
}

}  // namespace

// Query defaults to ServerQuery, and showPortImage defaults to showing the port image window
// modally when it exists. Both grids start padded with blank rows before any load.
TfrmTriggers::TfrmTriggers(QWidget* owner) : TToolWindow(owner), Query(ServerQuery) {
  frmTriggers = this;
  setObjectName(QStringLiteral("frmTriggers"));
  setWindowTitle(QStringLiteral("Event Notifications"));
  LoadGraphicFromResource(AscIcon, QStringLiteral("ICON_ASC"));
  LoadGraphicFromResource(DescIcon, QStringLiteral("ICON_DESC"));
  showPortImage = [] {
    if (frmPortImage) frmPortImage->exec();
  };
  buildLayout();
  ClearGrid(gridTriggers);
  ClearGrid(gridSMSLOG);
  tdw::NoDefaultButton(this);  // no OK: Enter in a field or list closes nothing
}

TfrmTriggers::~TfrmTriggers() {
  if (frmTriggers == this) frmTriggers = nullptr;
}

void TfrmTriggers::buildLayout() {
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };

  // The zone, the vessel and the event of a rule.
  auto* groupRule = new QGroupBox(QStringLiteral("Notification"), this);
  groupRule->setObjectName(QStringLiteral("groupBoxTrigger"));
  radioPort = new QRadioButton(QStringLiteral("Ports"), groupRule);
  named(radioPort, "radioPort");
  radioPort->setChecked(true);
  radioTransit = new QRadioButton(QStringLiteral("Transits"), groupRule);
  named(radioTransit, "radioTransit");
  cbTriggersCountries = new QComboBox(groupRule);
  named(cbTriggersCountries, "cbTriggersCountries");
  cbTriggersCountries->setIconSize(QSize(23, 13));
  cbTriggersCountries->setMinimumWidth(190);
  cbTriggers = new QComboBox(groupRule);
  named(cbTriggers, "cbTriggers");
  cbTriggers->setMinimumWidth(200);
  cbAction = new QComboBox(groupRule);
  named(cbAction, "cbAction");
  cbAction->addItems({QStringLiteral("Arrival"), QStringLiteral("Departure"), QStringLiteral("Arrival / Departure")});
  cbAction->setMinimumWidth(190);
  edtIMO = new QLineEdit(groupRule);
  named(edtIMO, "edtIMO");
  // Allows digits only, at most 10 of them; whether the text is an acceptable IMO number is left
  // to ImoTextIsValid.
  edtIMO->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtIMO));
  edtIMO->setMaxLength(10);
  btnPortImg = new QToolButton(groupRule);
  named(btnPortImg, "btnPortImg");
  btnPortImg->setText(QStringLiteral("View map"));
  // Clicking the main part emits clicked and asks for the map; the arrow opens the style menu.
  btnPortImg->setPopupMode(QToolButton::MenuButtonPopup);
  btnPortImg->setToolButtonStyle(Qt::ToolButtonTextOnly);
  popupMenuPortImage = new QMenu(btnPortImg);
  popupMenuPortImage->setObjectName(QStringLiteral("popupMenuPortImage"));
  popupStyleMap = popupMenuPortImage->addAction(QStringLiteral("Map"));
  popupStyleMap->setObjectName(QStringLiteral("popupStyleMap"));
  popupStyleSat = popupMenuPortImage->addAction(QStringLiteral("Satellite"));
  popupStyleSat->setObjectName(QStringLiteral("popupStyleSat"));
  // The group makes Map and Satellite exclusive, so once Map is checked exactly one style stays
  // checked.
  auto* styles = new QActionGroup(popupMenuPortImage);
  for (QAction* a : {popupStyleMap, popupStyleSat}) {
    a->setCheckable(true);
    styles->addAction(a);
  }
  popupStyleMap->setChecked(true);
  btnPortImg->setMenu(popupMenuPortImage);
  chkEnabled = new QCheckBox(QStringLiteral("Enabled"), groupRule);
  named(chkEnabled, "chkEnabled");
  chkEnabled->setChecked(true);
  chkSendSMS = new QCheckBox(QStringLiteral("Send SMS"), groupRule);
  named(chkSendSMS, "chkSendSMS");
  // Stays disabled until a non-blank mobile number comes from LoadTriggers or is saved through
  // btnChangeMobileClick.
  chkSendSMS->setEnabled(false);
  btnSave = new QPushButton(QStringLiteral("Add / Update"), groupRule);
  named(btnSave, "btnSave");
  btnDelete = new QPushButton(QStringLiteral("Delete"), groupRule);
  named(btnDelete, "btnDelete");

  auto* ruleLayout = new QGridLayout(groupRule);
  auto* radios = new QHBoxLayout;
  radios->setSpacing(3);  // "Transits" sits just right of "Ports"
  radios->addWidget(radioPort);
  radios->addWidget(radioTransit);
  radios->addStretch(1);
  const auto caption = [groupRule](const char* name, const char* text) {
    auto* l = new QLabel(QLatin1String(text), groupRule);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  ruleLayout->addLayout(radios, 0, 0, 1, 4);
  ruleLayout->addWidget(caption("lblC_Country", "Country"), 1, 0);
  ruleLayout->addWidget(cbTriggersCountries, 1, 1);
  ruleLayout->addWidget(caption("lblC_Zone", "Zone"), 1, 2);
  ruleLayout->addWidget(cbTriggers, 1, 3);
  ruleLayout->addWidget(btnPortImg, 1, 4);
  ruleLayout->addWidget(caption("lblC_Event", "Event"), 2, 0);
  ruleLayout->addWidget(cbAction, 2, 1);
  ruleLayout->addWidget(caption("lblC_IMO", "IMO number"), 2, 2);
  ruleLayout->addWidget(edtIMO, 2, 3);
  auto* switches = new QHBoxLayout;
  switches->addWidget(chkEnabled);
  switches->addWidget(chkSendSMS);
  switches->addStretch(1);
  switches->addWidget(btnSave);
  switches->addWidget(btnDelete);
  ruleLayout->addLayout(switches, 3, 0, 1, 5);
  ruleLayout->setColumnStretch(3, 1);

  // The contact data of the account.
  auto* groupContact = new QGroupBox(QStringLiteral("Contact"), this);
  groupContact->setObjectName(QStringLiteral("groupBoxContact"));
  lblEMail = new QLabel(groupContact);
  named(lblEMail, "lblEMail");
  lblPhone = new QLabel(groupContact);
  named(lblPhone, "lblPhone");
  for (QLabel* l : {lblEMail, lblPhone}) {
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(180);
    l->setStyleSheet(QStringLiteral("font-weight: bold"));
  }
  btnChangeEMail = new QPushButton(QStringLiteral("Set"), groupContact);
  named(btnChangeEMail, "btnChangeEMail");
  btnChangeMobile = new QPushButton(QStringLiteral("Set"), groupContact);
  named(btnChangeMobile, "btnChangeMobile");
  lblSMSCredits = new QLabel(groupContact);
  named(lblSMSCredits, "lblSMSCredits");
  lblSMSCredits->setStyleSheet(QStringLiteral("font-weight: bold"));
  lblNoCredits = new QLabel(QStringLiteral("NO CREDITS"), groupContact);
  named(lblNoCredits, "lblNoCredits");
  lblNoCredits->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
  // LoadTriggers shows it only when the account has 0 SMS credits.
  lblNoCredits->hide();
  auto* contactLayout = new QGridLayout(groupContact);
  const auto contactCaption = [groupContact](const char* name, const char* text) {
    auto* l = new QLabel(QLatin1String(text), groupContact);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  contactLayout->addWidget(contactCaption("lblC_EMail", "E-mail"), 0, 0);
  contactLayout->addWidget(lblEMail, 0, 1);
  contactLayout->addWidget(btnChangeEMail, 0, 2);
  contactLayout->addWidget(contactCaption("lblC_Phone", "Mobile"), 1, 0);
  contactLayout->addWidget(lblPhone, 1, 1);
  contactLayout->addWidget(btnChangeMobile, 1, 2);
  auto* credits = new QHBoxLayout;
  credits->addWidget(contactCaption("lblC_SMSCredits", "SMS credits (20 free SMS per month)"));
  credits->addWidget(lblSMSCredits);
  credits->addWidget(lblNoCredits);
  credits->addStretch(1);
  contactLayout->addLayout(credits, 2, 0, 1, 3);

  // The rules and the text-message log.
  pageControl = new QTabWidget(this);
  named(pageControl, "pageControl");
  auto* sheetTriggers = named(new QWidget(pageControl), "sheetTriggers");
  auto* sheetSMS = named(new QWidget(pageControl), "sheetSMS");
  gridTriggers = makeGrid("gridTriggers", RuleWidths, sheetTriggers);
  // Only the rule grid sorts; a header click reaches SortGrid through gridTriggersHeaderClick.
  gridTriggers->horizontalHeader()->setSectionsClickable(true);
  gridTriggers->horizontalHeader()->setCursor(Qt::PointingHandCursor);
  // 18 × 20 + 4 = 364 pixels: the 17 padded rows of 20 pixels plus one more 20-pixel row for the
  // header.
  gridTriggers->setMinimumHeight(18 * 20 + 4);
  gridSMSLOG = makeGrid("gridSMSLOG", LogWidths, sheetSMS);
  gridSMSLOG->horizontalHeader()->setSectionsClickable(false);
  (new QVBoxLayout(sheetTriggers))->addWidget(gridTriggers);
  (new QVBoxLayout(sheetSMS))->addWidget(gridSMSLOG);
  pageControl->addTab(sheetTriggers, QStringLiteral("Current triggers"));
  pageControl->addTab(sheetSMS, QStringLiteral("Last 100 SMS"));

  btnClose = new QPushButton(QStringLiteral("Close"), this);
  named(btnClose, "btnClose");
  btnClose->setAutoDefault(false);
  // No button becomes default on focus, so Enter in the IMO field or a grid presses none of them.
  for (QPushButton* b : {btnSave, btnDelete, btnChangeEMail, btnChangeMobile}) b->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(groupRule, 3);
  top->addWidget(groupContact, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pageControl, 1);
  layout->addLayout(bottom);

  // Both radios share one handler, which reads radioPort to decide which lists to build.
  connect(radioPort, &QRadioButton::clicked, this, &TfrmTriggers::radioPortTranist);
  connect(radioTransit, &QRadioButton::clicked, this, &TfrmTriggers::radioPortTranist);
  // activated fires only on a user's pick, not on setCurrentIndex. Code that changes these combos
  // therefore calls the change handlers itself, as gridTriggersSelectCell does.
  connect(cbTriggersCountries, &QComboBox::activated, this, &TfrmTriggers::cbTriggersCountriesChange);
  connect(cbTriggers, &QComboBox::activated, this, &TfrmTriggers::cbTriggersChange);
  // textChanged also fires on setText; edtIMOChange ignores the calls made while SelectingRow is
  // set.
  connect(edtIMO, &QLineEdit::textChanged, this, &TfrmTriggers::edtIMOChange);
  connect(btnPortImg, &QToolButton::clicked, this, &TfrmTriggers::btnPortImgClick);
  // A picked style checks itself before the map is asked for, so "sat" follows the pick.
  connect(popupStyleMap, &QAction::triggered, this, &TfrmTriggers::btnPortImgClick);
  connect(popupStyleSat, &QAction::triggered, this, &TfrmTriggers::btnPortImgClick);
  connect(btnChangeEMail, &QPushButton::clicked, this, &TfrmTriggers::btnChangeEMailClick);
  connect(btnChangeMobile, &QPushButton::clicked, this, &TfrmTriggers::btnChangeMobileClick);
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveDelClick(btnSave); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnSaveDelClick(btnDelete); });
  connect(btnClose, &QPushButton::clicked, this, &TfrmTriggers::btnCloseClick);
  // Follows keyboard and mouse moves of the current cell, and skips moves within the same row.
  // setCurrentRule blocks the grid's signals, so moves made in code never arrive here.
  connect(gridTriggers, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (row == currentRule_) return;
    currentRule_ = row;
    gridTriggersSelectCell(row);
  });
  connect(gridTriggers->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TfrmTriggers::gridTriggersHeaderClick);
}

// --- Showing and closing -------------------------------------------------------------------------------

void TfrmTriggers::showEvent(QShowEvent* event) {
  // The reset runs before the base class handles the show event.
  FormShow();
  TToolWindow::showEvent(event);
}

// Each showing starts in Sort's default order, with no port picture, the rule tab open and no rule
// chosen.
void TfrmTriggers::FormShow() {
  Sort.Reset();
  showHeaderArrow();
  if (frmPortImage) frmPortImage->imgPortPhoto->setPicture(QImage());
  pageControl->setCurrentIndex(0);
  setCurrentRule(-1);
  gridSMSLOG->clearSelection();
}

// translateGrids goes first because its labels create the header items that showHeaderArrow puts
// icons on. The controls are reset and both grids padded blank before LoadTriggers fills them, and
// radioPortTranist needs the zones that load brings. Pending messages are processed so the cleared
// window is painted before the request runs.
void TfrmTriggers::FormActivate() {
  translateGrids();
  tdw::ProcessPendingMessages();
  {
    tdw::WaitCursor wait;
    btnChangeEMail->setEnabled(true);
    btnChangeMobile->setEnabled(true);
    btnPortImg->setEnabled(false);
    btnSave->setEnabled(false);
    btnDelete->setEnabled(false);
    for (QComboBox* list : {cbTriggersCountries, cbTriggers}) {
      list->clear();
      list->setEnabled(false);
    }
    cbAction->setCurrentIndex(0);
    chkEnabled->setChecked(true);
    chkSendSMS->setChecked(false);
    chkSendSMS->setEnabled(false);
    ClearGrid(gridTriggers);
    ClearGrid(gridSMSLOG);
    UserTriggerCount = 0;
    tdw::ProcessPendingMessages();
    LoadTriggers();
    radioPortTranist();
  }
  // Runs after the wait cursor is gone. It sets Save from the IMO text left from the last showing
  // and selects the first rule with that number.
  edtIMOChange();
}

// Forgets the preset country and port code, so a later showing preselects them only if they are
// set again.
void TfrmTriggers::FormClose() {
  PortCountry = -1;
  PortLocode.clear();
}

// Every kind of dismissal goes the same way as Close and rejects the dialog.
void TfrmTriggers::DismissRequested(Dismiss) { btnCloseClick(); }

void TfrmTriggers::btnCloseClick() { reject(); }

// Header and event texts come from translation keys on each activation. On the first call the
// labels create the header items, so the sort arrow can only be placed at the end.
void TfrmTriggers::translateGrids() {
  QStringList rule, log;
  for (const char* key : {trKey("tFrmTriggersGridTriggers_0"), trKey("tFrmTriggersGridTriggers_1"), trKey("tFrmTriggersGridTriggers_2"),
                          trKey("tFrmTriggersGridTriggers_3"), trKey("tFrmTriggersGridTriggers_4"), trKey("tFrmTriggersGridTriggers_5")})
    rule << translateText(QLatin1String(key));
  for (const char* key : {trKey("tFrmTriggersGridSMS_0"), trKey("tFrmTriggersGridSMS_1"), trKey("tFrmTriggersGridSMS_2"),
                          trKey("tFrmTriggersGridSMS_3"), trKey("tFrmTriggersGridSMS_4"), trKey("tFrmTriggersGridSMS_5")})
    log << translateText(QLatin1String(key));
  gridTriggers->setHorizontalHeaderLabels(rule);
  gridSMSLOG->setHorizontalHeaderLabels(log);
  cbAction->setItemText(0, translateText(QStringLiteral("tFrmTriggersArrival")));
  cbAction->setItemText(1, translateText(QStringLiteral("tFrmTriggersDeparture")));
  cbAction->setItemText(2, translateText(QStringLiteral("tFrmTriggersArrivalDeparture")));
  showHeaderArrow();
}

// --- The grids ---------------------------------------------------------------------------------------

int TfrmTriggers::RowCount(QTableWidget* grid) const { return grid->rowCount() + 1; }

// Resets the backing rows to VisibleRows blank rows and redraws, so a grid shows at least that
// many rows; for the rule grid it also forgets the current rule. cbTriggersChange relies on these
// blank rows, since it stops its search at the first row whose column 2 is empty.
void TfrmTriggers::ClearGrid(QTableWidget* grid) {
  auto& rows = grid == gridTriggers ? ruleRows_ : logRows_;
  rows.assign(VisibleRows, GridRow{});
  if (grid == gridTriggers) {
    currentRule_ = -1;
    showRules();
  } else {
    showLog();
  }
}

// Turns a stored cell into display text. VesselNameOfCell reads the text of column 0, whose cell
// ZoneIdOfCell reads for the zone elsewhere. Column 3 holds an event index shown as the matching
// cbAction text, empty when out of range (e.g. "5" with 3 events). In columns 4 and 5, "1" shows
// Yes and anything else No. Empty or out-of-range cells show empty, which keeps padding rows
// blank.
QString TfrmTriggers::ShownRuleCell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(ruleRows_.size()) || column < 0 || column >= GridColumns) return {};
  const QString& cell = ruleRows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  if (cell.isEmpty()) return {};
  switch (column) {
    case 0:
      return VesselNameOfCell(cell);
    case 3: {
      const int index = TextToInt(cell, -1);
      return index >= 0 && index < cbAction->count() ? cbAction->itemText(index) : QString();
    }
    case 4:
    case 5:
      return cell == QLatin1String("1") ? translateText(QStringLiteral("tYes")) : translateText(QStringLiteral("tNo"));
    default:
      return cell;
  }
}

// Redraws the rule grid, then reselects the current rule if it still lies within the rows,
// otherwise none.
void TfrmTriggers::showRules() {
  fillGrid(gridTriggers, ruleRows_, [this](int r, int c) { return ShownRuleCell(r, c); }, true);
  setCurrentRule(currentRule_ < static_cast<int>(ruleRows_.size()) ? currentRule_ : -1);
}

void TfrmTriggers::showLog() {
  fillGrid(gridSMSLOG, logRows_,
           [this](int r, int c) { return logRows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }, false);
}

// Moves the current cell and selection with signals blocked, so the currentCellChanged connection
// does not load the row. Callers that want the row loaded call gridTriggersSelectCell themselves;
// -1 clears both.
void TfrmTriggers::setCurrentRule(int row) {
  currentRule_ = row;
  const QSignalBlocker block(gridTriggers);
  if (row < 0) {
    gridTriggers->setCurrentCell(-1, -1);
    gridTriggers->clearSelection();
  } else {
    gridTriggers->setCurrentCell(row, 0);
    gridTriggers->selectRow(row);
  }
}

// Puts the ascending or descending icon on the header of Sort.SortColumn and clears it from the
// others. Headers not yet created are skipped, and a null icon image shows no icon.
void TfrmTriggers::showHeaderArrow() {
  for (int c = 0; c < GridColumns; ++c) {
    QTableWidgetItem* header = gridTriggers->horizontalHeaderItem(c);
    if (!header) continue;
    const QImage& arrow = Sort.ShowsAscendingArrow() ? AscIcon : DescIcon;
    header->setIcon(c == Sort.SortColumn && !arrow.isNull() ? QIcon(QPixmap::fromImage(arrow)) : QIcon());
  }
}

void TfrmTriggers::gridTriggersHeaderClick(int column) { SortGrid(column); }

// Only the first UserTriggerCount rows are rules, and the blank padding below them stays at the
// bottom. After the rows move, cbTriggersChange reselects the rule that matches the zone and IMO
// number in the controls, now at its new row.
void TfrmTriggers::SortGrid(int column) {
  if (column < 0 || column >= GridColumns) return;
  std::vector<GridRow> rules(ruleRows_.begin(), ruleRows_.begin() + UserTriggerCount);
  Sort.Sort(rules, column);
  std::move(rules.begin(), rules.end(), ruleRows_.begin());
  cbTriggersChange();
  showRules();
  showHeaderArrow();
}

// --- Loading -----------------------------------------------------------------------------------------

bool TfrmTriggers::send(ServerRequest& r) {
  const tdw::DisableWhileBusy busy({btnSave, btnDelete, btnChangeEMail, btnChangeMobile, btnPortImg, btnClose});
  return Query && Query(r);
}

// Each part of the reply is optional, and only the parts present replace what the window shows; a
// failed request or unreadable reply leaves everything as it was. Rules are copied over freshly
// padded rows, and the rows grow when there are more rules than VisibleRows (20 rules give 20
// rows; 5 rules give 5 rules and 12 blank rows). They are then ordered by the current sort, so a
// reload keeps the user's order.
void TfrmTriggers::LoadTriggers() {
  ServerRequest r = InfoScriptRequest(rkCurrentTriggers, BuildTriggersRequest());
  if (!send(r)) return;
  TTriggersReply reply;
  if (!ReadTriggersReply(r.output, settings.utcTime, reply)) return;
  if (reply.zones) Zones.Assign(std::move(*reply.zones));
  if (reply.rules) {
    ClearGrid(gridTriggers);
    UserTriggerCount = 0;
    const auto& rules = *reply.rules;
    if (!rules.empty()) {
      if (rules.size() > ruleRows_.size()) ruleRows_.resize(rules.size());
      std::copy(rules.begin(), rules.end(), ruleRows_.begin());
      UserTriggerCount = static_cast<int>(rules.size());
      std::vector<GridRow> sorted(rules);
      Sort.Resort(sorted);
      std::move(sorted.begin(), sorted.end(), ruleRows_.begin());
      // Reselects the rule that matches the controls, now at its sorted row.
      cbTriggersChange();
      showHeaderArrow();
    }
    showRules();
  }
  if (reply.smsLog) {
    const auto& log = *reply.smsLog;
    // The log rows grow to fit a longer log, as the rule rows do.
    if (log.size() > logRows_.size()) logRows_.resize(log.size());
    std::copy(log.begin(), log.end(), logRows_.begin());
    showLog();
    const QSignalBlocker block(gridSMSLOG);
    // Sets the current cell without selecting it and with signals blocked, so the log shows no
    // highlighted row.
    gridSMSLOG->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    gridSMSLOG->clearSelection();
  }
  if (reply.userInfo) {
    lblEMail->setText(reply.userInfo->email);
    lblPhone->setText(reply.userInfo->phone);
    // Only a non-blank number enables the checkbox. FormActivate disabled it, so it stays off for
    // accounts without a number.
    if (!reply.userInfo->phone.trimmed().isEmpty()) chkSendSMS->setEnabled(true);
    lblSMSCredits->setText(QString::number(reply.userInfo->smsCredits));
    lblNoCredits->setVisible(reply.userInfo->smsCredits == 0);
  }
}

// --- Countries and zones -----------------------------------------------------------------------------

void TfrmTriggers::radioPortTranist() {
  if (radioPort->isChecked()) {
    FillCountries();
  } else {
    cbTriggersCountries->setEnabled(false);
    if (cbTriggersCountries->count() > 0) {
      cbTriggersCountries->setItemText(0, QStringLiteral("n/a"));
      cbTriggersCountries->setCurrentIndex(0);
    }
    FillZones(-1);
  }
  cbTriggersChange();
}

// Does nothing before zones are loaded. The country list is built once per activation from
// PortCountries of the zones: each item has a flag and its country index as data, under a prompt
// whose data is -1. Later calls only restore the prompt text that transit mode replaced with n/a.
// The zone list stays empty and disabled until a country is chosen.
void TfrmTriggers::FillCountries() {
  if (Zones.Empty()) return;
  const QSignalBlocker block(cbTriggersCountries);
  cbTriggers->clear();
  cbTriggers->setEnabled(false);
  btnPortImg->setEnabled(false);
  cbTriggersCountries->setEnabled(false);
  const QString prompt = translateText(QStringLiteral("tFrmTriggersCountry"));
  if (cbTriggersCountries->count() > 0) {
    cbTriggersCountries->setItemText(0, prompt);
  } else {
    for (const TListEntry& country : PortCountries(Zones)) {
      const TCountryInfo* info = CountryTable[static_cast<std::size_t>(country.value)];
      const QIcon flag = info->flag.isNull() ? QIcon() : QIcon(QPixmap::fromImage(info->flag));
      cbTriggersCountries->addItem(flag, country.name, country.value);
    }
    cbTriggersCountries->insertItem(0, prompt, -1);
  }
  cbTriggersCountries->setCurrentIndex(0);
  // A preset PortCountry is looked up by its name. When it isn't listed, the combo shows no item.
  if (PortCountry != -1) {
    const QString name = CountryNameOf(PortCountry);
    const int index = name.isEmpty() ? -1 : cbTriggersCountries->findText(name, Qt::MatchExactly);
    cbTriggersCountries->setCurrentIndex(index > 0 ? index : -1);
    // Without its country listed the zone list still offers its prompt, as for any country.
    FillZones(PortCountry);
  }
  cbTriggersCountries->setEnabled(true);
}

// Choosing the prompt empties the zone list and turns Save and View map off. A real country fills
// its zones and is kept in PortCountry, which FillCountries uses to restore it after a switch to
// Transits and back.
void TfrmTriggers::cbTriggersCountriesChange() {
  const int index = cbTriggersCountries->currentIndex();
  if (index <= 0) {
    cbTriggers->clear();
    cbTriggers->setEnabled(false);
    cbTriggersChange();
    return;
  }
  btnPortImg->setEnabled(false);
  const int country = cbTriggersCountries->itemData(index).toInt();
  FillZones(country);
  PortCountry = country;
}

// Lists the zones that ZonesOf gives for a country (-1 gives transit zones) under a prompt whose
// data is -1. It preselects the zone that ZonesOf names from the last port code, PortLocode. If
// that zone isn't listed, findData returns -1 and the prompt stays chosen.
void TfrmTriggers::FillZones(int country) {
  if (Zones.Empty()) return;
  const QSignalBlocker block(cbTriggers);
  cbTriggers->clear();
  const TZoneList list = ZonesOf(Zones, country, PortLocode);
  for (const TListEntry& zone : list.entries) cbTriggers->addItem(zone.name, zone.value);
  cbTriggers->insertItem(0, translateText(country == -1 ? QStringLiteral("tFrmTriggersTransit") : QStringLiteral("tFrmTriggersPort")), -1);
  cbTriggers->setCurrentIndex(0);
  if (list.preselectedId != -1) cbTriggers->setCurrentIndex(std::max(0, cbTriggers->findData(list.preselectedId)));
  cbTriggers->setEnabled(true);
  // Also at the prompt: "View map" and "Add / Update" then follow the empty choice.
  cbTriggersChange();
}

// Returns null when the prompt or nothing is chosen, or when the item's ID is no longer in Zones.
const TTrigger* TfrmTriggers::chosenZone() const {
  const int index = cbTriggers->currentIndex();
  if (index <= 0) return nullptr;
  return Zones.Find(cbTriggers->itemData(index).toInt());
}

// Sets View map and Save from the chosen zone, and keeps a port zone's LOCODE in PortLocode for
// FillZones to preselect later. Unless a row is being loaded or the IMO text is invalid, it then
// finds the first rule with this zone and IMO number and loads it. Choosing an existing pair
// therefore makes Save an update of that rule; the search stops at the first padding row.
void TfrmTriggers::cbTriggersChange() {
  const TTrigger* zone = chosenZone();
  if (!zone) {
    btnPortImg->setEnabled(false);
    btnSave->setEnabled(false);
    return;
  }
  if (zone->TYPE == PortZone) PortLocode = zone->LOCODE;
  btnPortImg->setEnabled(true);
  if (SelectingRow) return;
  if (!ImoTextIsValid(edtIMO->text())) return;
  btnSave->setEnabled(true);
  const QString imo = edtIMO->text().trimmed();
  const int zoneId = zone->ID;
  for (int row = 0; row < static_cast<int>(ruleRows_.size()); ++row) {
    const GridRow& cells = ruleRows_[static_cast<std::size_t>(row)];
    if (cells[2].isEmpty()) break;
    if (ZoneIdOfCell(cells[0]) == zoneId && cells[1] == imo) {
      setCurrentRule(row);
      gridTriggersSelectCell(row);
      break;
    }
  }
}

// --- Rules -------------------------------------------------------------------------------------------

void TfrmTriggers::gridTriggersSelectCell(int row) {
  if (row < 0 || row >= static_cast<int>(ruleRows_.size())) {
    btnDelete->setEnabled(false);  // no row: nothing to delete
    return;
  }
  const GridRow cells = ruleRows_[static_cast<std::size_t>(row)];  // the handlers below may reload
  if (cells[0].isEmpty()) {
    btnDelete->setEnabled(false);
    return;
  }
  btnDelete->setEnabled(true);
  // When the rule's zone is no longer in Zones, Delete stays enabled but nothing is loaded.
  const TTrigger* found = Zones.Find(ZoneIdOfCell(cells[0]));
  if (!found) return;
  const TTrigger zone = *found;

  SelectingRow = true;
  QRadioButton* radio = zone.TYPE == TransitZone ? radioTransit : radioPort;
  if (!radio->isChecked()) {
    radio->setChecked(true);
    radioPortTranist();
  }
  if (zone.TYPE != TransitZone) {
    const QString country = CountryNameOf(zone.MID);
    const int index = country.isEmpty() ? -1 : cbTriggersCountries->findText(country, Qt::MatchExactly);
    // Only a listed country (an index above the prompt) that differs from the current one refills
    // the zone list.
    if (index > 0 && index != cbTriggersCountries->currentIndex()) {
      cbTriggersCountries->setCurrentIndex(index);
      cbTriggersCountriesChange();
    }
  }
  const int zoneIndex = cbTriggers->findData(zone.ID);
  // When the zone is unlisted (-1) or the prompt, the rule's other fields are not loaded.
  if (zoneIndex > 0) {
    cbTriggers->setCurrentIndex(zoneIndex);
    cbTriggersChange();
    edtIMO->setText(cells[1]);
    // A non-numeric event cell reads as 0, and numbers are clamped to the listed events: "7" loads
    // the last event.
    cbAction->setCurrentIndex(std::clamp(TextToInt(cells[3], 0), 0, cbAction->count() - 1));
    chkEnabled->setChecked(cells[4] == QLatin1String("1"));
    chkSendSMS->setChecked(cells[5] == QLatin1String("1"));
    btnSave->setEnabled(true);
  }
  SelectingRow = false;
}

// Save needs a valid IMO number and a chosen zone; invalid text turns it off. A valid number then
// selects the first rule with that number in any zone and loads it, zone included.
void TfrmTriggers::edtIMOChange() {
  if (SelectingRow) return;
  if (!ImoTextIsValid(edtIMO->text())) {
    btnSave->setEnabled(false);
    return;
  }
  if (cbTriggers->currentIndex() >= 1) btnSave->setEnabled(true);
  const QString imo = edtIMO->text().trimmed();
  for (int row = 0; row < static_cast<int>(ruleRows_.size()); ++row) {
    if (ruleRows_[static_cast<std::size_t>(row)][1] == imo) {
      setCurrentRule(row);
      gridTriggersSelectCell(row);
      break;
    }
  }
}

// Requires a contact e-mail on the account and a chosen zone. The change sent describes the
// controls, not the grid row. Delete first asks for confirmation, naming the current rule's vessel
// and the chosen zone and event. Save sends an update when a rule with this IMO number and zone is
// listed, otherwise an add.
void TfrmTriggers::btnSaveDelClick(QObject* sender) {
  if (lblEMail->text().trimmed().isEmpty()) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eFrmTriggersEMail")));
    return;
  }
  const TTrigger* zone = chosenZone();
  if (!zone) return;
  TRuleChange change;
  change.zoneId = zone->ID;
  change.imoText = edtIMO->text();
  change.actionIndex = cbAction->currentIndex();
  change.enabled = chkEnabled->isChecked();
  change.sms = chkSendSMS->isChecked();
  if (sender == btnDelete) {
    if (currentRule_ < 0 || currentRule_ >= static_cast<int>(ruleRows_.size())) return;
    const QString vessel = VesselNameOfCell(ruleRows_[static_cast<std::size_t>(currentRule_)][0]);
    const QString text = DeleteQuestionText(
        translateText(QStringLiteral("tFrmTriggersDeleteEvent")), translateText(QStringLiteral("tFrmTriggersVessel")),
        vessel, translateText(QStringLiteral("tFrmTriggersZone")), cbTriggers->currentText(),
        translateText(QStringLiteral("tFrmTriggersEvent")), cbAction->currentText());
    if (!tdw::dialogs().askYesNo(this, text, translateText(QStringLiteral("tFrmTriggersTriggerConf")),
                                 tdw::MessageKind::Warning))
      return;
    change.method = MethodDelete;
  } else {
    change.method = IsListedRule(ruleRows_, change.imoText, change.zoneId) ? MethodUpdate : MethodAdd;
  }
  ServerRequest r = InfoScriptRequest(rkChangeTrigger, BuildRuleRequest(change));
  r.ownFailureMessage = true;  // eFrmTriggersConnection below
  bool ok = false;
  {
    tdw::WaitCursor wait;
    // Success needs both the request and a success reply; if either fails, the one connection
    // error below is shown.
    ok = send(r) && IsSuccessReply(r.output);
  }
  if (!ok) {
    tdw::dialogs().message(this, tdw::MessageKind::Error, translateText(QStringLiteral("eFrmTriggersConnection")));
    return;
  }
  // The grid keeps its current row across the reload, as a grid whose cells are rewritten does: after a
  // delete it holds the next rule, or none, and "Delete" follows it.
  const int row = currentRule_;
  LoadTriggers();
  setCurrentRule(row < static_cast<int>(ruleRows_.size()) ? row : -1);
  // cbTriggersChange may move to the rule matching the controls; the row that is then current is
  // loaded and decides Delete.
  cbTriggersChange();
  gridTriggersSelectCell(currentRule_);
}

// --- Contact data ------------------------------------------------------------------------------------

bool TfrmTriggers::UpdateContact() {
  tdw::WaitCursor wait;
  ServerRequest r = InfoScriptRequest(rkUpdateUserContact, BuildContactRequest(lblEMail->text(), lblPhone->text()));
  return send(r) && IsSuccessReply(r.output);
}

// Cancelling or keeping the same address does nothing. An address that IsValidEmailAddress rejects
// is shown back in the warning, and nothing is sent.
void TfrmTriggers::btnChangeEMailClick() {
  const auto answer = tdw::dialogs().inputQuery(this, translateText(QStringLiteral("tFrmTriggersTriggerConf")),
                                                translateText(QStringLiteral("tFrmTriggersEMail")), lblEMail->text());
  if (!answer) return;
  const QString address = answer->trimmed();
  if (address == lblEMail->text()) return;
  if (!IsValidEmailAddress(address)) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning,
                           translateText(QStringLiteral("eFrmTriggersEMail")) + QStringLiteral(": ") + address);
    return;
  }
  const QString old = lblEMail->text();
  lblEMail->setText(address);
  if (!UpdateContact()) lblEMail->setText(old);
}

// Works like the e-mail change; a saved number also enables Send SMS.
void TfrmTriggers::btnChangeMobileClick() {
  const auto answer = tdw::dialogs().inputQuery(this, translateText(QStringLiteral("tFrmTriggersTriggerConf")),
                                                translateText(QStringLiteral("tFrmTriggersPhoneFormat")), lblPhone->text());
  if (!answer) return;
  const QString number = answer->trimmed();
  if (number == lblPhone->text()) return;
  if (!IsValidMobileNumber(number)) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eFrmTriggersPhone")) + number);
    return;
  }
  const QString old = lblPhone->text();
  lblPhone->setText(number);
  if (UpdateContact())
    chkSendSMS->setEnabled(true);
  else
    lblPhone->setText(old);
}

// --- Zone map ----------------------------------------------------------------------------------------

void TfrmTriggers::btnPortImgClick() {
  const TTrigger* chosen = chosenZone();
  if (!chosen) return;
  const TTrigger zone = *chosen;
  tdw::ProcessPendingMessages();
  QImage picture;
  {
    tdw::WaitCursor wait;
    ServerRequest r = InfoScriptRequest(rkPortImage, BuildPortImageRequest(zone, popupStyleSat->isChecked()));
    // A reply that is no readable picture counts as a failed request: the window shows it empty.
    if (send(r)) picture = tdw::decodeBoundedImage(r.output, "PNG");
  }
  QString caption = cbTriggers->currentText();
  if (radioPort->isChecked()) caption += QStringLiteral(", ") + cbTriggersCountries->currentText();
  if (frmPortImage) {
    frmPortImage->imgPortPhoto->setPicture(picture);
    frmPortImage->setWindowTitle(caption);
  }
  if (showPortImage) showPortImage();
}
