/*
 * Builds the ship information window in code, loads one vessel's particulars, port calls and
 * photograph from the information script, and handles the window's own commands. The constructor
 * runs buildForm, which runs buildGroups for each entry of Pages. buildGroups creates a group box
 * per ShipInfoGroups entry and a value label per field, and registers them by object name in
 * values_, captions_, flags_ and groups_. Every later step reaches widgets through these hashes.
 * ShowVessel stores the numbers, fixes the width and runs the window modally. A programmatic show
 * clears the window in FormShow, and FormActivate runs the three loads, each of which can fail
 * without stopping the others. fillDetails then fills labels whose names match the keys of the
 * parsed reply.
 */
#include "tools/frmshipinfo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

#include "chart/chartglobals.h"
#include "core/datatables.h"
#include "core/globals.h"
#include "core/protocols.h"
#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/gcctime.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "platform/waitcursor.h"
#include "tools/framehistory.h"
#include "tools/frminmarsatdetails.h"
#include "tools/linklabel.h"
#include "tools/shipinforeply.h"
#include "widgets/alphaimages.h"
#include "widgets/centre.h"
#include "widgets/columnwidth.h"
#include "widgets/framenotes.h"
#include "widgets/nophoto.h"
#include "widgets/windowcalls.h"
#include "widgets/wraplabel.h"
#include "widgets/defaultbutton.h"

// The one live window, set by its constructor and read by the toolWindowCalls lambdas; the
// destructor clears it only while it still points at that instance.
TfrmShipInfo* frmShipInfo = nullptr;

namespace {

// The colour of the AIS and inland report times when the reply marks them fresh; OldColor is used
// otherwise.
const QColor FreshColor(0, 64, 128);
const QColor OldColor(255, 0, 0);
// Pixel size of each flag picture placed left of a country value.
constexpr int FlagWidth = 23, FlagHeight = 13;
// Fixed size of the photo label; photos are scaled into it, and it is the lower bound of the port
// list's width when the screen cuts the window.
constexpr QSize PhotoSize(456, 296);

// The groups of each page, by column.
struct PageLayout {
  const char* page;
  const char* caption;
  // Each inner vector is one column of group boxes, top to bottom, named as in ShipInfoGroups.
  std::vector<std::vector<const char*>> columns;
};
// Tabs 0 to 2 are created in this order and become SheetGeneral, SheetManagement and
// SheetTechnical; the History tab is added after them.
const std::array<PageLayout, 3> Pages = {{
    {"SheetGeneral", "General", {{"groupBoxGeneral", "groupBoxRegistration"}, {"groupBoxAISData", "groupBoxInland"}}},
    {"SheetManagement", "Management", {{"groupBoxManager", "groupBoxBuilder"}, {"groupBoxReg"}}},
    {"SheetTechnical", "Technical", {{"groupBoxTonn", "groupBoxDim", "groupBoxHull"}, {"groupBoxCargo", "groupBoxEngine"}}},
}};

// The flag picture shown beside a value label.
const char* flagBeside(const QString& label) {
  // The name of the flag picture placed in the same cell, left of the value; null means the value
  // has no flag.
  if (label == QLatin1String("lblFlag")) return "imgFlag";
  if (label == QLatin1String("lblManager_Location")) return "imgManager_Flag";
  if (label == QLatin1String("lblOwner_Location")) return "imgOwner_Flag";
  if (label == QLatin1String("lblAISFlag")) return "imgAISFlag";
  if (label == QLatin1String("lblHullCountry")) return "imgHullFlag";
  return nullptr;
}

// The inland values whose captions are abbreviations or need a word more, with the key of their hint.
struct InlandHint {
  const char* label;
  const char* key;
};
// FormShow translates each key and sets the result as the tooltip of both the value label and its
// caption.
constexpr InlandHint InlandHints[] = {
    {"lblHullFullType", trKey("hFrmShipInfoEriClass")}, {"lblHullHazard", trKey("hFrmShipInfoBlueCones")},
    {"lblHullQHI", trKey("hFrmShipInfoQHI")},           {"lblHullQCI", trKey("hFrmShipInfoQCI")},
    {"lblHullQSI", trKey("hFrmShipInfoQSI")},
};

// Only the WindowText role changes; resetting to a default QPalette elsewhere undoes it.
void setTextColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// A text that looks and acts as a link (the click is caught by the window's event filter).
void setLinkLook(QLabel* label, bool link) {
  QFont f = label->font();
  f.setUnderline(link);
  label->setFont(f);
  if (link) {
    setTextColor(label, QColor(0, 0, 255));
    label->setCursor(Qt::PointingHandCursor);
  } else {
    // The default palette drops the blue set for a link, and unsetCursor restores the inherited
    // cursor.
    label->setPalette(QPalette());
    label->unsetCursor();
  }
}

JsonPtr parseReply(const std::string& output) {
  // Parses exactly output.size() bytes, so the text needs no terminator; invalid JSON gives a null
  // pointer.
  return JsonPtr(cJSON_ParseWithLength(output.data(), output.size()));
}

// The parsed JSON reply of a query of the information script; null when the query failed or the reply is no JSON.
JsonPtr askInfoScriptJson(std::string body, int kind) {
  ServerRequest request = InfoScriptRequest(kind, std::move(body));
  // A failed query gives null, which every caller treats as "nothing to fill".
  if (!ServerQuery(request)) return nullptr;
  return parseReply(request.output);
}

}  // namespace

TfrmShipInfo::TfrmShipInfo(QWidget* owner) : TToolWindow(owner) {
  // Set before anything else, so the lambdas registered below find this window.
  frmShipInfo = this;
  setObjectName(QStringLiteral("frmShipInfo"));
  setWindowTitle(QStringLiteral("Ship Info"));
  // A fixed-size dialog frame with a title, system menu and close button only, so there is no
  // minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // ClearDetails uses widgets created in buildForm, so the form must be built first.
  buildForm();
  ClearDetails();
  // The details panel, the My Ships list and the chart's pop-up menu open the window through this.
  toolWindowCalls.shipInfo = [](std::uint32_t mmsi, std::uint32_t imo) {
    // The call goes through the global pointer, so once the destructor clears it a late call does
    // nothing.
    if (frmShipInfo) frmShipInfo->ShowVessel(mmsi, imo);
  };
  toolWindowCalls.shipInfoPositionShown = [] { return frmShipInfo && frmShipInfo->PositionShown; };
  tdw::MakeDefaultButton(btnShowPosition);  // Enter runs it, wherever the focus is
}

TfrmShipInfo::~TfrmShipInfo() {
  // A newer window's registration is left alone when an older instance is destroyed.
  if (frmShipInfo == this) {
    frmShipInfo = nullptr;
    toolWindowCalls.shipInfo = nullptr;
    toolWindowCalls.shipInfoPositionShown = nullptr;
  }
}

void TfrmShipInfo::ShowVessel(std::uint32_t mmsi, std::uint32_t imo) {
  // Stored signed; the loads skip a vessel whose IMO and MMSI are both 0 or negative.
  MMSI = static_cast<std::int32_t>(mmsi);
  IMO = static_cast<std::int32_t>(imo);
  // Only a top-level window is sized and centred here; a window with a parent is placed by that
  // parent.
  if (!parentWidget()) {
    // One width for every vessel: the width of the form before any vessel was shown, under the skin in
    // use (taken again after a skin change). A form that showed a vessel measures what that left behind.
    const QString skin = qApp->styleSheet();
    // The cache is keyed by the whole style sheet text, so the first showing under each skin
    // measures the empty form.
    if (!formWidths_.contains(skin)) {
      ensurePolished();
      // Clearing before measuring keeps the width independent of the vessel shown before.
      ClearDetails();
      layout()->activate();
      // Every page counts (the tab control's hint is its widest page's); the values get room of their
      // own, and a longer one wraps or is cut inside the window instead of widening it.
      constexpr int valuesRoom = 160;
      // For example, a size hint of 700 pixels stores 860 for this skin.
      formWidths_.insert(skin, sizeHint().width() + valuesRoom);
    }
    formWidth_ = formWidths_.value(skin);
    fitAndCentre();
  }
  // Virtual, so a derived window can show without blocking.
  runModal();
}

// The one width, the height the values need at that width, centred on the main window.
void TfrmShipInfo::fitAndCentre() {
  // Activating first makes the size hints reflect the current values.
  layout()->activate();
  // The one width, whatever page is shown and whatever the values hold; only a screen too narrow for it
  // cuts it (CentreOnMainWindow).
  setFixedWidth(formWidth_);
  // Wrapping value labels give the layout a height-for-width, so the height comes from the fixed
  // width; otherwise the plain size hint is used.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(formWidth_) : sizeHint().height();
  // Never shorter than the minimum size hint.
  resize(formWidth_, std::max(height, minimumSizeHint().height()));
  CentreOnMainWindow(this);
  // A screen narrower than the one width cuts the port list, which scrolls sideways, before the pages,
  // whose values would wrap and be cut.
  const int cut = formWidth_ - width();
  // For example, formWidth_ 1000 cut to 940 on screen gives cut 60, and a port list minimum of 600
  // becomes 540. A cut of 200 gives 400, which is raised to the photo width, 456.
  lvPorts->setMinimumWidth(cut > 0 ? std::max(PhotoSize.width(), portsMinWidth_ - cut) : portsMinWidth_);
}

void TfrmShipInfo::runModal() { tdw::ShowModal(*this); }

// ---------------------------------------------------------------------------------------------------------------
// The form

void TfrmShipInfo::buildForm() {
  // Top row holds the pages and the side column; the command buttons form a row below it.
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  root->addLayout(top);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // Stretch 1 gives the pages the extra width; the side column keeps its own.
  top->addWidget(PageControl, 1);
  for (const PageLayout& page : Pages) {
    QWidget* sheet = buildGroups(page.page);
    PageControl->addTab(sheet, QString::fromLatin1(page.caption));
  }
  // Indices follow the order of Pages.
  SheetGeneral = PageControl->widget(0);
  SheetManagement = PageControl->widget(1);
  SheetTechnical = PageControl->widget(2);

  SheetHistory = new QWidget(PageControl);
  SheetHistory->setObjectName(QStringLiteral("SheetHistory"));
  auto* historyLayout = new QVBoxLayout(SheetHistory);
  scrlbxHistory = new QScrollArea(SheetHistory);
  scrlbxHistory->setObjectName(QStringLiteral("scrlbxHistory"));
  scrlbxHistory->setWidgetResizable(true);
  auto* rows = new QWidget;
  historyRows_ = new QVBoxLayout(rows);
  historyRows_->setContentsMargins(2, 2, 2, 2);
  historyRows_->setSpacing(2);
  // The stretch keeps rows packed at the top; fillDetails inserts frames at index 0, so they
  // always stay above it.
  historyRows_->addStretch(1);
  scrlbxHistory->setWidget(rows);
  historyLayout->addWidget(scrlbxHistory);
  PageControl->addTab(SheetHistory, QStringLiteral("History"));
  // Each time the History tab becomes current, its rows are fitted again.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl->widget(index) == SheetHistory) tdw::guarded([this] { SheetHistoryShow(); });
  });

  // The photograph and the port calls.
  auto* side = new QVBoxLayout;
  top->addLayout(side);
  groupBoxPhoto = new QGroupBox(QStringLiteral("Photo"), this);
  groupBoxPhoto->setObjectName(QStringLiteral("groupBoxPhoto"));
  auto* photoLayout = new QVBoxLayout(groupBoxPhoto);
  imgPhoto = new QLabel(groupBoxPhoto);
  imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
  // Fixed so that photos of any size never resize the window.
  imgPhoto->setFixedSize(PhotoSize);
  imgPhoto->setAlignment(Qt::AlignCenter);
  photoLayout->addWidget(imgPhoto, 0, Qt::AlignCenter);
  side->addWidget(groupBoxPhoto);

  groupBoxPortHistory = new QGroupBox(QStringLiteral("Port History"), this);
  groupBoxPortHistory->setObjectName(QStringLiteral("groupBoxPortHistory"));
  auto* portLayout = new QVBoxLayout(groupBoxPortHistory);
  lvPorts = new QTreeWidget(groupBoxPortHistory);
  lvPorts->setObjectName(QStringLiteral("lvPorts"));
  lvPorts->setColumnCount(4);
  lvPorts->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Enter"), QStringLiteral("Exit"),
                            QStringLiteral("Destination")});
  lvPorts->setRootIsDecorated(false);
  lvPorts->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvPorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvPorts->setUniformRowHeights(true);
  // The Enter and Exit columns hold the widest time of their format: the design width cuts it.
  const QStringList times = tdw::TimeTextsOfAYear([](std::int64_t t) { return tdw::PortCallTimeText(t, true); });
  // Enter and Exit share the measured timeWidth, while Port keeps 110 and Destination 122.
  const int timeWidth = tdw::ColumnWidthFor(*lvPorts, times, 110);
  for (int c = 0; c < 4; ++c) lvPorts->setColumnWidth(c, c == 3 ? 122 : c == 0 ? 110 : timeWidth);
  // Column sum plus 24; with timeWidth 130 this is 110 + 260 + 122 + 24 = 516.
  portsMinWidth_ = 110 + 2 * timeWidth + 122 + 24;
  lvPorts->setMinimumWidth(portsMinWidth_);
  portLayout->addWidget(lvPorts);
  btnExportHistory = new QPushButton(QStringLiteral("Export"), groupBoxPortHistory);
  btnExportHistory->setObjectName(QStringLiteral("btnExportHistory"));
  portLayout->addWidget(btnExportHistory, 0, Qt::AlignRight);
  side->addWidget(groupBoxPortHistory, 1);

  // The commands.
  auto* buttons = new QHBoxLayout;
  root->addLayout(buttons);
  // Auto-default is off on every button, so Enter goes only to the button the constructor makes
  // default.
  const auto button = [this, buttons](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
  };
  button(btnShowPosition, "btnShowPosition", "Show Position");
  QFont bold = btnShowPosition->font();
  bold.setBold(true);
  btnShowPosition->setFont(bold);
  button(btnAddToMyShips, "btnAddToMyShips", "Add to My Ships");
  button(btnAddNotification, "btnAddNotification", "Add Notification");
  // The stretch pushes Close to the right edge, away from the other commands.
  buttons->addStretch(1);
  button(btnClose, "btnClose", "Close");
  connect(btnClose, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnCloseClick(); }); });

  // The copy menu of every value label.
  popupCopyToClipboard = new QMenu(this);
  popupCopyToClipboard->setObjectName(QStringLiteral("popupCopyToClipboard"));
  Copytoclipboard1 = popupCopyToClipboard->addAction(QStringLiteral("Copy to clipboard"));
  Copytoclipboard1->setObjectName(QStringLiteral("Copytoclipboard1"));
  CopyALLtoclipboard1 = popupCopyToClipboard->addAction(QStringLiteral("Copy ALL to clipboard"));
  CopyALLtoclipboard1->setObjectName(QStringLiteral("CopyALLtoclipboard1"));
  connect(Copytoclipboard1, &QAction::triggered, this, [this] { tdw::guarded([this] { Copytoclipboard1Click(); }); });
  connect(CopyALLtoclipboard1, &QAction::triggered, this,
          [this] { tdw::guarded([this] { CopyALLtoclipboard1Click(); }); });
  // values_ is filled by buildGroups above, so this loop must come after the pages are built.
  for (QLabel* label : values_) {
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint& pos) {
      // Remembered so that Copytoclipboard1Click copies the label the menu was opened on.
      copyMenuSource_ = label;
      popupCopyToClipboard->popup(label->mapToGlobal(pos));
    });
  }

  // Looked up by component name; the name must appear in the group tables for the member to be
  // set.
  lblShipName = values_.value(QStringLiteral("lblShipName"));
  lblAISDate = values_.value(QStringLiteral("lblAISDate"));
  lblAISName = values_.value(QStringLiteral("lblAISName"));
  lblHullTime = values_.value(QStringLiteral("lblHullTime"));
  lblManager_Web = values_.value(QString::fromLatin1(tdw::ManagerWebLabel));
  lblOwner_Web = values_.value(QString::fromLatin1(tdw::OwnerWebLabel));
  groupBoxAISData = groups_.value(QStringLiteral("groupBoxAISData"));
  groupBoxInland = groups_.value(QStringLiteral("groupBoxInland"));
  // Lets eventFilter catch left clicks on the two web labels and open their address.
  for (QLabel* web : {lblManager_Web, lblOwner_Web}) web->installEventFilter(this);

  // The link to the Inmarsat numbers, under the general data.
  QGroupBox* general = groups_.value(QStringLiteral("groupBoxGeneral"));
  auto* inmarsat = new TLinkLabel(QStringLiteral("Inmarsat details..."), general, false);
  inmarsat->setObjectName(QStringLiteral("lblInmarsat"));
  connect(inmarsat, &TLinkLabel::clicked, this, [this] { tdw::guarded([this] { lblInmarsatClick(); }); });
  lblInmarsat = inmarsat;
  // The cast relies on buildGroups giving each group box a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(general->layout());
  // Placed on a new row below the last field, spanning the value columns 1 and 2.
  grid->addWidget(lblInmarsat, grid->rowCount(), 1, 1, 2);

  // The note and the track export of the last AIS report, in that group's top right corner.
  auto* aisGrid = static_cast<QGridLayout*>(groupBoxAISData->layout());
  auto* corner = new QVBoxLayout;
  btnNotes = new QToolButton(groupBoxAISData);
  btnNotes->setObjectName(QStringLiteral("btnNotes"));
  btnNotes->setText(QStringLiteral("Note"));
  btnExportTrack = new QToolButton(groupBoxAISData);
  btnExportTrack->setObjectName(QStringLiteral("btnExportTrack"));
  btnExportTrack->setText(QStringLiteral("Track"));
  btnExportTrack->setToolTip(QStringLiteral("Export Track"));
  corner->addWidget(btnNotes);
  corner->addWidget(btnExportTrack);
  corner->addStretch(1);
  // Column 3, spanning rows 0 to 3 of the AIS grid.
  aisGrid->addLayout(corner, 0, 3, 4, 1);
  connectCommands();
}

QWidget* TfrmShipInfo::buildGroups(const char* pageName) {
  auto* sheet = new QWidget(PageControl);
  sheet->setObjectName(QString::fromLatin1(pageName));
  auto* columns = new QHBoxLayout(sheet);
  // pageName must name an entry of Pages, and each group name an entry of ShipInfoGroups; the
  // loops keep the last match.
  const PageLayout* layout = nullptr;
  for (const PageLayout& p : Pages)
    if (qstrcmp(p.page, pageName) == 0) layout = &p;
  for (const auto& column : layout->columns) {
    auto* stack = new QVBoxLayout;
    columns->addLayout(stack, 1);
    for (const char* groupName : column) {
      const tdw::ShipInfoGroup* group = nullptr;
      for (const auto& g : tdw::ShipInfoGroups())
        if (qstrcmp(g.name, groupName) == 0) group = &g;
      auto* box = new QGroupBox(QString::fromLatin1(group->caption), sheet);
      box->setObjectName(QString::fromLatin1(group->name));
      groups_.insert(box->objectName(), box);
      auto* grid = new QGridLayout(box);
      grid->setVerticalSpacing(1);
      grid->setColumnStretch(1, 1);
      // row advances only for captioned fields, and an uncaptioned field goes to column 2 of the
      // current row. For example, fields A (caption), B (none), C (caption) land at (0,1), (0,2)
      // and (1,1).
      int row = -1;
      for (const tdw::ShipInfoField& field : group->fields) {
        const QString name = QString::fromLatin1(field.label);
        // A long value wraps inside the window's one width instead of widening it, and so does a word
        // too long for its column (an e-mail or web address): the value is always shown whole.
        auto* value = new tdw::TWrapLabel(box);
        value->setObjectName(name);
        // No text interaction, so presses reach the context menu and the event filter instead of
        // text selection.
        value->setTextInteractionFlags(Qt::NoTextInteraction);
        // A minimum width of 1 lets the layout shrink the label so its text wraps.
        value->setMinimumWidth(1);
        values_.insert(name, value);
        if (field.caption) {
          ++row;
          auto* caption = new QLabel(QString::fromLatin1(field.caption), box);
          // Disabled to give the caption a greyed look beside the value.
          caption->setEnabled(false);
          captions_.insert(name, caption);
          grid->addWidget(caption, row, 0, Qt::AlignTop);
        }
        const bool address = name.endsWith(QLatin1String("_Address"));
        if (address) {
          // Address values reserve two text lines and sit at the top of their cell.
          value->setMinimumHeight(2 * value->fontMetrics().height());
          value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        // The flag picture goes left of the value in the same cell and is kept in flags_ by its
        // own name.
        if (const char* flag = flagBeside(name)) {
          auto* image = new QLabel(box);
          image->setObjectName(QString::fromLatin1(flag));
          image->setFixedSize(FlagWidth, FlagHeight);
          flags_.insert(image->objectName(), image);
          cell->addWidget(image);
        }
        cell->addWidget(value, 1);
        if (field.caption) {
          grid->addLayout(cell, row, 1);
        } else {  // a second value on the row before (the inland craft's country)
          grid->addLayout(cell, row, 2);
        }
      }
      stack->addWidget(box);
    }
    stack->addStretch(1);
  }
  return sheet;
}

QLabel* TfrmShipInfo::valueLabel(const QString& name) const { return values_.value(name); }

QLabel* TfrmShipInfo::captionOf(const QString& valueName) const { return captions_.value(valueName); }

// ---------------------------------------------------------------------------------------------------------------
// Showing and loading

void TfrmShipInfo::showEvent(QShowEvent* event) {
  // Only a show the program asked for clears the window; a show from the window system, such as
  // restoring it, keeps the values.
  if (!event->spontaneous()) tdw::guarded([this] { FormShow(); });
  TToolWindow::showEvent(event);
}

void TfrmShipInfo::FormShow() {
  // The image of the main window's list: 45 for a vessel of My Ships, 31 for the others.
  setMyShipsButton(toolWindowCalls.isMyShip && toolWindowCalls.isMyShip(static_cast<std::uint32_t>(MMSI)));
  // Translated on each showing, so a language change reaches the headers.
  lvPorts->setHeaderLabels({translateText(QStringLiteral("tFrmShipInfoHistoryPort")),
                            translateText(QStringLiteral("tFrmShipInfoHistoryEnter")),
                            translateText(QStringLiteral("tFrmShipInfoHistoryExit")),
                            translateText(QStringLiteral("tFrmShipInfoHistoryDestination"))});
  // The hint shows over the value and over its caption alike.
  for (const InlandHint& h : InlandHints) {
    const QString hint = translateText(QLatin1String(h.key));
    const QString name = QLatin1String(h.label);
    for (QLabel* label : {values_.value(name), captions_.value(name)})
      if (label) label->setToolTip(hint);
  }
  PositionShown = false;
  ClearDetails();
  // The Inmarsat link needs an IMO number.
  lblInmarsat->setVisible(IMO != 0);
  // The History tab stays disabled until a reply with history enables it in fillDetails.
  PageControl->setTabEnabled(PageControl->indexOf(SheetHistory), false);
}

void TfrmShipInfo::ClearDetails() {
  AisLat = 0;
  AisLon = 0;
  PageControl->setCurrentWidget(SheetGeneral);
  lblInmarsat->setProperty("linkAddress", QString());
  // This clears the web labels too; setWebLabel then resets their link property and look.
  for (QLabel* label : values_) label->clear();
  setWebLabel(lblManager_Web, QString());
  setWebLabel(lblOwner_Web, QString());
  // Default palettes drop the fresh or old colour of the previous vessel.
  lblAISDate->setPalette(QPalette());
  lblHullTime->setPalette(QPalette());
  for (QLabel* flag : flags_) flag->clear();
  clearHistory();
  photo_ = QImage();
  imgPhoto->clear();
  lvPorts->clear();
  // Depends only on the IMO, so it is already set before any reply arrives.
  btnAddNotification->setEnabled(tdw::IsValidImo(IMO));
  groupBoxInland->hide();
  btnExportHistory->setEnabled(false);
  InmarsatText.clear();
  // Nothing of the vessel shown before may reach the commands of this one.
  btnShowPosition->setEnabled(false);
  btnExportTrack->setVisible(false);
  historyTime = 0;
}

void TfrmShipInfo::FormActivate() {
  // The wait cursor lasts for the whole of FormActivate.
  tdw::WaitCursor wait;
  // Pending messages run before and between the blocking queries.
  tdw::ProcessPendingMessages();
  setNotesButton();
  // Each load fails on its own, without a message; the others still run.
  const auto load = [](auto&& f) {
    // failedLoads_ is static and counts each load whose exception was swallowed.
    if (!tdw::swallowed("ship particulars: a load", f)) ++failedLoads_;
  };
  load([this] { LoadDetails(); });
  tdw::ProcessPendingMessages();
  load([this] { LoadPortCalls(); });
  tdw::ProcessPendingMessages();
  load([this] { LoadPhoto(); });
  // The values may have made the window taller: it stays centred.
  if (!parentWidget()) fitAndCentre();
}

void TfrmShipInfo::setNotesButton() {
  // Notes are kept by MMSI.
  const auto note = vesselNotes.find(static_cast<std::uint32_t>(MMSI));
  const bool has = note != vesselNotes.end();
  if (frameNotes) frameNotes->NoteEntry = has ? std::optional(note->first) : std::nullopt;
  btnNotes->setProperty("grayed", !has);
  // Image 37 marks a vessel with a note, and 36 one without.
  btnNotes->setProperty("imageIndex", has ? 37 : 36);
  btnNotes->setIcon(tdw::AlphaIcon16(has ? 37 : 36));
  // The tooltip shows at most the first 200 characters of the note.
  btnNotes->setToolTip(has ? note->second.left(200) : QStringLiteral("Add new note"));
  QFont f = btnNotes->font();
  f.setItalic(!has);
  btnNotes->setFont(f);
}

void TfrmShipInfo::LoadDetails() {
  const JsonPtr reply = askInfoScriptJson(tdw::BuildDetailsRequest(IMO, MMSI), rkFullVesselInfo);
  // With no reply every value stays as ClearDetails left it.
  if (!reply) return;
  // The reply is read with the current time and the user's UTC and coordinate settings.
  fillDetails(tdw::ReadShipDetails(reply.get(), {tdw::gcc_time(), settings.utcTime, settings.coordinates}));
}

void TfrmShipInfo::fillDetails(const tdw::ShipDetails& d) {
  // Keys that name no value label are skipped.
  for (auto it = d.texts.begin(); it != d.texts.end(); ++it) {
    QLabel* label = values_.value(it.key());
    if (!label) continue;
    if (label == lblManager_Web || label == lblOwner_Web) {
      setWebLabel(label, it.value());
    } else {
      label->setText(it.value());
    }
  }
  for (auto it = d.flags.begin(); it != d.flags.end(); ++it) {
    QLabel* image = flags_.value(it.key());
    // The country code indexes CountryTable directly and must be within its range.
    const TCountryInfo* country = CountryTable[static_cast<std::size_t>(it.value())];
    // No flag is drawn for an unknown picture, a missing country or a country without a flag
    // image.
    if (image && country && !country->flag.isNull()) image->setPixmap(QPixmap::fromImage(country->flag));
  }
  // Without an AIS time, the date colour, history time and track button stay as cleared.
  if (d.aisTime) {
    historyTime = static_cast<std::uint32_t>(d.aisTime->stamp);
    setTextColor(lblAISDate, d.aisTime->fresh ? FreshColor : OldColor);
    btnExportTrack->setVisible(d.exportTrackVisible);
  }
  AisLat = d.aisLat;
  AisLon = d.aisLon;
  // An absent value leaves the command disabled from ClearDetails.
  if (d.showPosition) btnShowPosition->setEnabled(*d.showPosition);
  if (d.historyRead) {
    PageControl->setTabEnabled(PageControl->indexOf(SheetHistory), d.historyEnabled);
    QWidget* rows = scrlbxHistory->widget();
    for (const tdw::ShipHistoryRow& row : d.history) {
      // Each later row is inserted above the earlier ones.
      auto* frame = new TframeHistory(rows, QStringLiteral("frameHistory_") + QString::number(row.index));
      historyRows_->insertWidget(0, frame);  // the newest name on top
      frame->SetData(row.name, row.country, row.port, row.owner, row.year, row.gt);
    }
  }
  if (d.inland) {
    // The inland group is hidden by ClearDetails and shown only here.
    groupBoxInland->show();
    if (d.inlandTime) setTextColor(lblHullTime, d.inlandTime->fresh ? FreshColor : OldColor);
  }
}

void TfrmShipInfo::setWebLabel(QLabel* label, const QString& text) {
  label->setText(text);
  const QUrl address = tdw::WebLabelAddress(text);
  // An invalid address stores an empty property and plain text, so a click opens nothing.
  label->setProperty("linkAddress", address.isValid() ? address.toString() : QString());
  setLinkLook(label, address.isValid());
}

void TfrmShipInfo::LoadPortCalls() {
  // Nothing to ask without a positive number; the export stays disabled from ClearDetails.
  if (IMO <= 0 && MMSI <= 0) return;
  // Also after a failure, the export follows what the list holds.
  const std::unique_ptr<void, std::function<void(void*)>> afterwards(
      this, [this](void*) { btnExportHistory->setEnabled(lvPorts->topLevelItemCount() > 0); });
  const JsonPtr reply = askInfoScriptJson(tdw::BuildPortCallsRequest(IMO, MMSI), rkSailHistory);
  if (!reply) return;
  const tdw::PortCalls calls = tdw::ReadPortCalls(reply.get(), settings.utcTime);
  // Updates are off while rows are added, so the list repaints once.
  lvPorts->setUpdatesEnabled(false);
  for (const tdw::PortCallRow& row : calls.rows)
    lvPorts->addTopLevelItem(new QTreeWidgetItem(QStringList{row.zone, row.enter, row.exit, row.destination}));
  lvPorts->setUpdatesEnabled(true);
}

void TfrmShipInfo::LoadPhoto() {
  if (IMO < 1 && MMSI < 1) return;
  ServerRequest request = InfoScriptRequest(rkVesselPhoto, tdw::BuildPhotoRequest(IMO, MMSI));
  const bool ok = ServerQuery(request);
  // A failed query or undecodable output gives a null image, and showPhoto then uses the "No
  // photo" picture.
  photo_ = tdw::ShipPhotoOf(ok, request.output);
  showPhoto();
}

void TfrmShipInfo::showPhoto() {
  const QImage& shown = photo_.isNull() ? noPhotoImage : photo_;
  if (shown.isNull()) {
    imgPhoto->clear();
    return;
  }
  // The "No photo" picture is shown unscaled when it fits; a real photo is always scaled, keeping
  // its aspect ratio. For example, 800×600 becomes 394×296.
  imgPhoto->setPixmap(QPixmap::fromImage(shown.size().boundedTo(PhotoSize) == shown.size() && photo_.isNull()
                                             ? shown
                                             : shown.scaled(PhotoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfrmShipInfo::clearHistory() {
  // Only direct children of the rows widget are deleted; a deleted widget leaves historyRows_ by
  // itself.
  for (TframeHistory* frame : scrlbxHistory->widget()->findChildren<TframeHistory*>(Qt::FindDirectChildrenOnly))
    delete frame;
}

void TfrmShipInfo::SheetHistoryShow() {
  // Every row is fitted, also those after a gap in the numbering (a history element that was no row).
  scrlbxHistory->widget()->layout()->activate();
  for (TframeHistory* frame : scrlbxHistory->widget()->findChildren<TframeHistory*>(Qt::FindDirectChildrenOnly))
    frame->AdjustLayout();
  scrlbxHistory->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Commands of the window itself

void TfrmShipInfo::Copytoclipboard1Click() {
  if (copyMenuSource_) QGuiApplication::clipboard()->setText(copyMenuSource_->text());
}

void TfrmShipInfo::CopyALLtoclipboard1Click() {
  // Each lookup gives an empty text for an unknown name.
  const tdw::ShipInfoTextSource source{
      [this](const QString& group) {
        const QGroupBox* box = groups_.value(group);
        return box ? box->title() : QString();
      },
      [this](const QString& label) {
        const QLabel* caption = captions_.value(label);
        return caption ? caption->text() : QString();
      },
      [this](const QString& label) {
        const QLabel* value = values_.value(label);
        return value ? value->text() : QString();
      },
  };
  // Passes whether an IMO is set and whether the inland group is shown, along with the three
  // lookups.
  QGuiApplication::clipboard()->setText(tdw::CopyAllText(IMO > 0, !groupBoxInland->isHidden(), source));
}

void TfrmShipInfo::lblInmarsatClick() {
  // Fetched once per showing, since ClearDetails empties it; an empty result is asked again on the
  // next click.
  if (InmarsatText.isEmpty()) {
    tdw::WaitCursor wait;
    if (const JsonPtr reply = askInfoScriptJson(tdw::BuildInmarsatRequest(IMO), rkInmarsatDetails))
      InmarsatText = tdw::InmarsatTextOf(reply.get());
  }
  if (InmarsatText.isEmpty()) {
    tdw::dialogs().message(this, tdw::MessageKind::Information,
                           QStringLiteral("Currently there are no details available in our database"));
    return;
  }
  const QString name = lblShipName->text();
  // For example, name "ALPHA" and IMO 9000000 give "ALPHA (9000000)"; with no name only the number
  // is used.
  const QString caption = name.isEmpty() ? QString::number(IMO) : name + QStringLiteral(" (") + QString::number(IMO) + ")";
  // Shown only when the details window exists.
  if (frmInmarsatDetails) frmInmarsatDetails->ShowDetails(caption, InmarsatText);
}

void TfrmShipInfo::btnCloseClick() { close(); }

void TfrmShipInfo::DismissRequested(Dismiss how) {
  if (how == Dismiss::Escape) {
    // Escape takes the same path as a click on Close.
    btnClose->click();
    return;
  }
  TToolWindow::DismissRequested(how);
}

void TfrmShipInfo::FormClose() {
  // The next showing starts on the General tab and without history frames.
  PageControl->setCurrentWidget(SheetGeneral);
  clearHistory();
}

bool TfrmShipInfo::eventFilter(QObject* watched, QEvent* event) {
  // The notes frame closed over this window (its note saved or dropped): the button tells the news.
  if (watched == frameNotes && event->type() == QEvent::Hide && frameNotes->parentWidget() == this)
    tdw::guarded([this] { setNotesButton(); });
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == lblManager_Web || watched == lblOwner_Web) {
      const QString address = watched->property("linkAddress").toString();
      if (!address.isEmpty()) tdw::dialogs().openWebAddress(address);
      // Every left release on a web label is consumed, even without an address, so the base class
      // never sees it.
      return true;
    }
  }
  return TToolWindow::eventFilter(watched, event);
}
