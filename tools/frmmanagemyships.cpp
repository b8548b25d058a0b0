/*
 * The window over the My Ships tree. The constructor builds the view and binds a MyShipsBook to
 * the tree and the file "myships". It installs hooks for the group picker, group changes and save
 * failures, loads the tree, runs the legacy import and publishes toolWindowCalls entries that
 * reach the window through its global pointer. Public operations forward to book_. Context-menu
 * handlers edit nodes directly; FormClose saves those edits, and the destructor writes the tree
 * once more.
 */
#include "tools/frmmanagemyships.h"

#include "core/inifiles.h"
#include "core/translator.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "tools/frmmyshipsselectgroup.h"
#include "tools/myshipsedit.h"
#include "tools/myshipstreeview.h"
#include "widgets/centre.h"
#include "widgets/windowcalls.h"
#include "widgets/defaultbutton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TfrmManageMyShips* frmManageMyShips = nullptr;

TfrmManageMyShips::TfrmManageMyShips(QWidget* owner) : TToolWindow(owner) {
  frmManageMyShips = this;
  setObjectName(QStringLiteral("frmManageMyShips"));
  setWindowTitle(QStringLiteral("My Ships manager"));
  buildView();

  // The book is bound to the tree built just above. It must exist before the hooks, ReloadTree,
  // ImportIni and the published callbacks, since all of them go through book_.
  book_ = std::make_unique<tdw::MyShipsBook>(MyShipsTree, ProgramFilePath(QStringLiteral("myships")));
  tdw::MyShipsBook::Hooks hooks;
  // Runs the group picker modally and returns the group it chose; returns null when the picker
  // window does not exist.
  hooks.chooseGroup = []() -> QTreeWidgetItem* {
    if (!frmMyshipsSelectGroup) return nullptr;
    frmMyshipsSelectGroup->exec();
    return frmMyshipsSelectGroup->SelectedGroup;
  };
  hooks.groupsChanged = [this] { FillGroupsCombo(); };
  // The message has this window as parent only while the window is visible.
  hooks.saveFailed = [this](const QString& reason) {
    tdw::dialogs().message(isVisible() ? this : nullptr, tdw::MessageKind::Error,
                           translateText(QStringLiteral("eMyShipsSave")) + "\n\n" + reason);
  };
  book_->setHooks(std::move(hooks));
  // The tree is loaded from the file before the legacy import, and the callbacks are published
  // last, once book_ and the tree are ready.
  ReloadTree();
  ImportIni(QString::fromStdString(ProgramFilePath(QStringLiteral("myships.ini")).string()));
  setToolWindowCalls();
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmManageMyShips::~TfrmManageMyShips() {
  // Callbacks are removed only while the global still points here; book_ is still alive in this
  // body, since members are destroyed after it.
  if (frmManageMyShips == this) {
    frmManageMyShips = nullptr;
    toolWindowCalls.isMyShip = nullptr;
    toolWindowCalls.isShownMyShip = nullptr;
    toolWindowCalls.manageMyShips = nullptr;
    toolWindowCalls.fillGroupsCombo = nullptr;
    toolWindowCalls.anyMyShipsGroupEnabled = nullptr;
  }
  book_->tree().SaveToFile(MyShipsTree);  // the last state of the tree, without reading it back
}

void TfrmManageMyShips::buildView() {
  MyShipsTree = new TMyShipsTreeView(this);
  MyShipsTree->setObjectName(QStringLiteral("MyShipsTree"));
  MyShipsTree->setContextMenuPolicy(Qt::CustomContextMenu);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));

  PopUpMyShips = new QMenu(this);
  PopUpMyShips->setObjectName(QStringLiteral("PopUpMyShips"));
  // Adds a menu action, stores it through the reference into its field and connects it to the
  // given member handler.
  const auto entry = [this](QAction*& action, const char* name, const QString& text, void (TfrmManageMyShips::*handler)()) {
    action = PopUpMyShips->addAction(text);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, handler] { tdw::guarded([this, handler] { (this->*handler)(); }); });
  };
  entry(treePopUpRenameGroup, "treePopUpRenameGroup", QStringLiteral("Rename group"), &TfrmManageMyShips::treePopUpRenameGroupClick);
  entry(treePopUpAddGroup, "treePopUpAddGroup", QStringLiteral("Add new group"), &TfrmManageMyShips::treePopUpAddGroupClick);
  entry(treePopUpDeleteGroup, "treePopUpDeleteGroup", QStringLiteral("Delete group"), &TfrmManageMyShips::treePopUpDeleteGroupClick);
  entry(treePopUpDeleteVessel, "treePopUpDeleteVessel", QStringLiteral("Delete vessel"),
        &TfrmManageMyShips::treePopUpDeleteVesselClick);
  PopUpMyShips->addSeparator();
  entry(treePopUpGroupEnabled, "treePopUpGroupEnabled", QStringLiteral("Enable / Disable group"),
        &TfrmManageMyShips::treePopUpGroupEnabledClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(MyShipsTree, 1);
  layout->addLayout(buttons);
  setFixedSize(339, 455);

  connect(btnOK, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnOKClick(); }); });
  connect(MyShipsTree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { tdw::guarded([this, pos] { MyShipsTreeContextPopup(pos); }); });
  connect(MyShipsTree, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* node) { tdw::guarded([this, node] { MyShipsTreeDblClick(node); }); });
  connect(MyShipsTree, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* node) { tdw::guarded([this, node] { MyShipsTreeExpanded(node); }); });
}

void TfrmManageMyShips::setToolWindowCalls() {
  // Both are false without a window; the shown variant asks with askEnabled, so only ships in an
  // enabled group count.
  toolWindowCalls.isMyShip = [](std::uint32_t mmsi) { return frmManageMyShips && frmManageMyShips->IsMyShip(mmsi, false) != 0; };
  toolWindowCalls.isShownMyShip = [](std::uint32_t mmsi) {
    return frmManageMyShips && frmManageMyShips->IsMyShip(mmsi, true) != 0;
  };
  toolWindowCalls.manageMyShips = [] {
    if (frmManageMyShips) frmManageMyShips->exec();
  };
  toolWindowCalls.fillGroupsCombo = [] {
    if (frmManageMyShips) frmManageMyShips->FillGroupsCombo();
  };
  // True when any top-level group is enabled; false with no window or no groups.
  toolWindowCalls.anyMyShipsGroupEnabled = [] {
    const QTreeWidget* tree = frmManageMyShips ? frmManageMyShips->MyShipsTree : nullptr;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
      if (MyShipNodeEnabled(tree->topLevelItem(i))) return true;
    }
    return false;
  };
}

void TfrmManageMyShips::FormActivate() {
  // Centred on the main window, which owns the tool windows without being their parent.
  CentreOnMainWindow(this);
}

// Saves the edits made in the window itself, which until then exist only in the tree.
void TfrmManageMyShips::FormClose() { SaveTree(); }

int TfrmManageMyShips::IsMyShip(std::uint32_t mmsi, bool askEnabled) const { return book_->isMyShip(mmsi, askEnabled); }

void TfrmManageMyShips::AddShip(std::uint32_t mmsi, std::uint32_t imo, const QString& name) {
  book_->addShip(mmsi, imo, name);
}

void TfrmManageMyShips::AddShips(const std::vector<my_ships_data_s>& list) { book_->addShips(list); }

void TfrmManageMyShips::RemoveShip(std::uint32_t mmsi) { book_->removeShip(mmsi); }

void TfrmManageMyShips::SaveTree() { book_->saveTree(); }

void TfrmManageMyShips::ReloadTree() {
  book_->reloadTree();
  FillGroupsCombo();
}

void TfrmManageMyShips::ImportIni(const QString& path) { book_->importIni(path.toStdString()); }

void TfrmManageMyShips::FillGroupsCombo() {
  // The box comes from the main window through its callback; without one, nothing happens.
  QComboBox* box = mainWindowCalls.myShipsGroups ? mainWindowCalls.myShipsGroups() : nullptr;
  if (!box) return;
  {
    const QSignalBlocker quiet(box);
    box->clear();
    // Item i gets group i's name and its id under kMyShipsGroupRole; the blocker keeps the main
    // window from reacting to each insertion.
    for (int i = 0; i < MyShipsTree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* group = MyShipsTree->topLevelItem(i);
      box->addItem(group->text(0));
      box->setItemData(i, MyShipNodeId(group), kMyShipsGroupRole);
    }
    // A single group leaves nothing to choose, so the box is enabled only from two groups up.
    // Three groups give three items, enabled, with item 0 chosen.
    box->setEnabled(box->count() >= 2);
    if (box->count() > 0) box->setCurrentIndex(0);
  }
  // One notification after the refill, and none when there are no groups.
  if (box->count() > 0 && mainWindowCalls.myShipsGroupsChange) mainWindowCalls.myShipsGroupsChange();
}

void TfrmManageMyShips::btnOKClick() { accept(); }

void TfrmManageMyShips::PreparePopUp(QTreeWidgetItem* node) {
  // The node becomes current because the menu handlers act on currentItem, not on the clicked
  // position.
  if (node) MyShipsTree->setCurrentItem(node);
  const tdw::MyShipsMenu m = tdw::MyShipsMenuFor(MyShipsTree, node);
  treePopUpAddGroup->setVisible(m.addGroupVisible);
  treePopUpRenameGroup->setVisible(m.renameGroupVisible);
  treePopUpDeleteGroup->setVisible(m.deleteGroupVisible);
  treePopUpGroupEnabled->setVisible(m.groupEnabledVisible);
  treePopUpDeleteVessel->setVisible(m.deleteVesselVisible);
  treePopUpRenameGroup->setEnabled(m.renameGroupEnabled);
  treePopUpDeleteGroup->setEnabled(m.deleteGroupEnabled);
}

void TfrmManageMyShips::MyShipsTreeContextPopup(const QPoint& pos) {
  PreparePopUp(MyShipsTree->itemAt(pos));
  // itemAt and mapToGlobal both work in viewport coordinates, so the menu opens at the click.
  PopUpMyShips->popup(MyShipsTree->viewport()->mapToGlobal(pos));
}

void TfrmManageMyShips::treePopUpRenameGroupClick() {
  QTreeWidgetItem* node = MyShipsTree->currentItem();
  // Starts in-place editing only when MyShipsNodeEditable allows it; the new name is saved when
  // the window closes.
  if (tdw::MyShipsNodeEditable(MyShipsTree, node)) MyShipsTree->editItem(node);
}

void TfrmManageMyShips::treePopUpAddGroupClick() {
  const std::optional<QString> name = tdw::dialogs().inputQuery(this, QStringLiteral("Add new group"),
                                                                QStringLiteral("Enter group name"), QString());
  if (!name) return;
  // Cancel adds nothing, while an empty name is accepted. Names keep at most 299 characters, and
  // the group goes to the end of the top level.
  MyShipsTree->addTopLevelItem(NewMyShipNode(name->left(299), true));
}

void TfrmManageMyShips::treePopUpDeleteGroupClick() {
  QTreeWidgetItem* node = MyShipsTree->currentItem();
  // Checked again at click time: the menu's deleteGroupEnabled and a top-level node. Deleting the
  // item also deletes its vessel items.
  if (!tdw::MyShipsMenuFor(MyShipsTree, node).deleteGroupEnabled || !node || node->parent()) return;
  if (!tdw::dialogs().askYesNo(this, QStringLiteral("Do you want to delete selected group and all vessels?"),
                               QStringLiteral("Delete Group"), tdw::MessageKind::Warning)) {
    return;
  }
  delete node;
}

void TfrmManageMyShips::treePopUpDeleteVesselClick() {
  QTreeWidgetItem* node = MyShipsTree->currentItem();
  // Only a node with a parent, that is a vessel, is deleted.
  if (!node || !node->parent()) return;
  if (!tdw::dialogs().askYesNo(this, QStringLiteral("Do you want to delete selected vessel?"), QStringLiteral("Delete vessel"),
                               tdw::MessageKind::Warning)) {
    return;
  }
  delete node;
}

void TfrmManageMyShips::treePopUpGroupEnabledClick() {
  QTreeWidgetItem* node = MyShipsTree->currentItem();
  if (!node) return;
  // Toggles any current node, group or vessel; the viewport update repaints the new state.
  SetMyShipNodeEnabled(node, !MyShipNodeEnabled(node));
  MyShipsTree->viewport()->update();
}

void TfrmManageMyShips::MyShipsTreeDblClick(QTreeWidgetItem* node) {
  const TMyShipRecord* record = MyShipRecordOf(node);
  // Only a vessel node with a record opens ship info, and only when that callback is set.
  if (!record || !node->parent() || !toolWindowCalls.shipInfo) return;
  toolWindowCalls.shipInfo(record->MMSI, record->IMO);
}

void TfrmManageMyShips::MyShipsTreeExpanded(QTreeWidgetItem* node) {
  if (node) MyShipsTree->setCurrentItem(node);
}
