/*
 * Shows the top-level groups of the manager's My Ships tree as a check list, and each check change
 * writes the group's enabled state straight into its tree node. FillList rebuilds the list from
 * the tree at every activation and after the manager has been opened. CheckedCount follows the
 * checks so that OK can refuse a filter with every group off. The mouse-press filter, the
 * itemChanged handler and the double-click handler share checkClicked_, so a double-click toggles
 * a row only once. The callback placed in toolWindowCalls moves the window, shows it modally and
 * reports whether it ended without Cancel.
 */
#include "tools/frmmyshipsfilter.h"

#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/modal.h"
#include "tools/frmmanagemyships.h"
#include "tools/linklabel.h"
#include "tools/myshiprecord.h"
#include "widgets/windowcalls.h"
#include "widgets/defaultbutton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor; the callback at the end of the constructor
// reads it at every call.
TfrmMyShipsFilter* frmMyShipsFilter = nullptr;

TfrmMyShipsFilter::TfrmMyShipsFilter(QWidget* owner) : TToolWindow(owner) {
  frmMyShipsFilter = this;
  setObjectName(QStringLiteral("frmMyShipsFilter"));
  setWindowTitle(QStringLiteral("My Ships Filter"));
  // A tool window without border icons: Esc is its only way out besides the buttons.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  lstMyShips = new QListWidget(this);
  lstMyShips->setObjectName(QStringLiteral("lstMyShips"));
  // Mouse presses land on the viewport, not on the list widget itself, so the filter is installed
  // there to reset checkClicked_ at each press.
  lstMyShips->viewport()->installEventFilter(this);
  lblCheckAll = new TLinkLabel(QStringLiteral("Check all"), this, false);
  lblCheckAll->setObjectName(QStringLiteral("lblCheckAll"));
  lblUnCheckAll = new TLinkLabel(QStringLiteral("Uncheck all"), this, false);
  lblUnCheckAll->setObjectName(QStringLiteral("lblUnCheckAll"));
  btnManager = new QPushButton(QStringLiteral("..."), this);
  btnManager->setObjectName(QStringLiteral("btnManager"));
  btnManager->setMinimumWidth(28);  // and as wide as the skin's padding needs for its "..."
  QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel, {btnManager});

  auto* links = new QHBoxLayout;
  links->addWidget(lblCheckAll);
  links->addStretch(1);
  links->addWidget(lblUnCheckAll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(lstMyShips, 1);
  layout->addLayout(links);
  layout->addLayout(buttons);
  setFixedSize(208, 272);

  connect(lblCheckAll, &TLinkLabel::clicked, this, [this] { tdw::guarded([this] { lblAllClick(true); }); });
  connect(lblUnCheckAll, &TLinkLabel::clicked, this, [this] { tdw::guarded([this] { lblAllClick(false); }); });
  connect(btnManager, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnManagerClick(); }); });
  // itemChanged fires for any change to an item. FillList and lblAllClick block it while they set
  // checks, so only the user's own check flips reach lstMyShipsClickCheck and change CheckedCount.
  connect(lstMyShips, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { tdw::guarded([this, item] { lstMyShipsClickCheck(item); }); });
  connect(lstMyShips, &QListWidget::itemDoubleClicked, this, [this] { tdw::guarded([this] { lstMyShipsDblClick(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnOKClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnCancelClick(); }); });

  // The lambda captures nothing and reads the global at each call, so after the window is
  // destroyed it returns false instead of touching a dead object. It returns true only when the
  // showing ended through OK, because btnOKClick clears Cancelled and btnCancelClick sets it.
  toolWindowCalls.myShipsFilter = [](QPoint topLeft) {
    if (!frmMyShipsFilter) return false;
    frmMyShipsFilter->move(topLeft);
    tdw::ShowModal(*frmMyShipsFilter);
    return !frmMyShipsFilter->Cancelled;
  };
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmMyShipsFilter::~TfrmMyShipsFilter() {
  // Clears the pointer and the callback only when this object is the one registered, so destroying
  // any other instance leaves the live registration alone.
  if (frmMyShipsFilter == this) {
    frmMyShipsFilter = nullptr;
    toolWindowCalls.myShipsFilter = nullptr;
  }
}

namespace {

// Finds a row's tree group by the node id kept in the row's UserRole data, not by its row number.
// Returns null when there is no item or no manager window.
QTreeWidgetItem* GroupOfItem(const QListWidgetItem* item) {
  if (!item || !frmManageMyShips) return nullptr;
  return FindMyShipGroup(frmManageMyShips->MyShipsTree, item->data(Qt::UserRole).toLongLong());
}

}  // namespace

void TfrmMyShipsFilter::FillList() {
  // Without this block, each setCheckState below would run lstMyShipsClickCheck and count the
  // group a second time.
  const QSignalBlocker quiet(lstMyShips);
  CheckedCount = 0;
  lstMyShips->clear();
  const QTreeWidget* tree = frmManageMyShips ? frmManageMyShips->MyShipsTree : nullptr;
  for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* group = tree->topLevelItem(i);
    auto* item = new QListWidgetItem(group->text(0), lstMyShips);
    // The id lets GroupOfItem find this group again later.
    item->setData(Qt::UserRole, MyShipNodeId(group));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    const bool enabled = MyShipNodeEnabled(group);
    item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    // For example, three groups of which two are enabled give CheckedCount 2.
    if (enabled) ++CheckedCount;
  }
}

void TfrmMyShipsFilter::lblAllClick(bool check) {
  {
    const QSignalBlocker quiet(lstMyShips);
    for (int i = 0; i < lstMyShips->count(); ++i) {
      QListWidgetItem* item = lstMyShips->item(i);
      item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
      SetMyShipNodeEnabled(GroupOfItem(item), check);
    }
  }
  // Signals were blocked, so the count is set directly: checking all of 5 rows gives 5, and
  // unchecking all gives 0.
  CheckedCount = check ? lstMyShips->count() : 0;
}

void TfrmMyShipsFilter::btnManagerClick() {
  if (toolWindowCalls.manageMyShips) toolWindowCalls.manageMyShips();
  // The manager may have added, renamed or removed groups, so the list is rebuilt even when no
  // manager callback is set.
  FillList();
}

void TfrmMyShipsFilter::lstMyShipsClickCheck(QListWidgetItem* item) {
  if (!item) return;
  // Marks that a box changed since the last press, so a double-click whose clicks hit the box does
  // not toggle the row again.
  checkClicked_ = true;
  const bool enabled = item->checkState() == Qt::Checked;
  SetMyShipNodeEnabled(GroupOfItem(item), enabled);
  // Counts on every unblocked itemChanged being a check flip: with 2 checked, unchecking one gives
  // 1, and checking it again gives 2.
  CheckedCount += enabled ? 1 : -1;
}

// Runs at every press in the list, through eventFilter.
void TfrmMyShipsFilter::lstMyShipsMouseDown() { checkClicked_ = false; }

// A double-click on the text toggles the current row. A double-click on the box has already
// flipped it through itemChanged, and checkClicked_ stops a second flip. The flag is cleared again
// for the next press.
void TfrmMyShipsFilter::lstMyShipsDblClick() {
  QListWidgetItem* item = lstMyShips->currentItem();
  if (!checkClicked_ && item) {
    // The check change runs lstMyShipsClickCheck, as a click on the box would.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  checkClicked_ = false;
}

void TfrmMyShipsFilter::btnOKClick() {
  // With every group off the warning is shown and the window stays open.
  if (CheckedCount == 0) {
    tdw::dialogs().message(this, tdw::MessageKind::Warning, translateText(QStringLiteral("eMyShipsDisabled")));
    return;
  }
  Cancelled = false;
  // Rebuilds the list from the tree and recounts before the window closes.
  FillList();
  accept();
}

void TfrmMyShipsFilter::btnCancelClick() {
  Cancelled = true;
  if (frmManageMyShips) frmManageMyShips->ReloadTree();  // the group states as the file has them
  reject();
}

// Every activation reads the groups afresh from the manager's tree.
void TfrmMyShipsFilter::FormActivate() { FillList(); }

// The manager is hidden; its save runs here directly rather than through a close of a window that is
// not shown.
void TfrmMyShipsFilter::FormClose() {
  if (frmManageMyShips) frmManageMyShips->SaveTree();
}

// Any dismissal, such as Esc, takes the Cancel path and reloads the tree.
void TfrmMyShipsFilter::DismissRequested(Dismiss) { btnCancelClick(); }

bool TfrmMyShipsFilter::eventFilter(QObject* watched, QEvent* event) {
  // The press is only observed and is passed on to the base filter, so the list still handles it.
  if (watched == lstMyShips->viewport() && event->type() == QEvent::MouseButtonPress) lstMyShipsMouseDown();
  return TToolWindow::eventFilter(watched, event);
}
