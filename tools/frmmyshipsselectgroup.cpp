/*
 * Offers the top-level groups of the manager's My Ships tree in a combo box, refilled from the
 * tree at each activation. OK resolves the chosen entry's node id back to a tree node in
 * SelectedGroup. Cancel, or closing without OK, leaves it null.
 */
#include "tools/frmmyshipsselectgroup.h"

#include "platform/guarded.h"
#include "tools/frmmanagemyships.h"
#include "tools/myshiprecord.h"
#include "widgets/defaultbutton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmMyshipsSelectGroup* frmMyshipsSelectGroup = nullptr;

TfrmMyshipsSelectGroup::TfrmMyshipsSelectGroup(QWidget* owner) : TToolWindow(owner) {
  frmMyshipsSelectGroup = this;
  setObjectName(QStringLiteral("frmMyshipsSelectGroup"));
  setWindowTitle(QStringLiteral("Select Group"));
  cbGroups = new QComboBox(this);
  cbGroups->setObjectName(QStringLiteral("cbGroups"));
  // The kit's row, with the button under the name this window has always given it.
  QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, bntCanel);
  bntCanel->setObjectName(QStringLiteral("bntCanel"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cbGroups);
  layout->addLayout(buttons);
  resize(223, 66);
  // The refill in FormShow blocks this signal, so OK is enabled there directly instead of through
  // cbGroupsChange.
  connect(cbGroups, &QComboBox::currentIndexChanged, this, [this] { tdw::guarded([this] { cbGroupsChange(); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { tdw::guarded([this] { btnOKClick(); }); });
  connect(bntCanel, &QPushButton::clicked, this, [this] { tdw::guarded([this] { bntCanelClick(); }); });
  tdw::MakeDefaultButton(btnOK);  // Enter runs it, wherever the focus is
}

TfrmMyshipsSelectGroup::~TfrmMyshipsSelectGroup() {
  if (frmMyshipsSelectGroup == this) frmMyshipsSelectGroup = nullptr;
}

void TfrmMyshipsSelectGroup::FormShow() {
  // Cleared first, so a showing closed without OK leaves it null.
  SelectedGroup = nullptr;
  btnOK->setEnabled(true);
  const QSignalBlocker quiet(cbGroups);
  cbGroups->clear();
  const QTreeWidget* tree = frmManageMyShips ? frmManageMyShips->MyShipsTree : nullptr;
  for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* group = tree->topLevelItem(i);
    cbGroups->addItem(group->text(0), MyShipNodeId(group));
  }
  // With no groups the index stays -1 while OK remains enabled. btnOKClick then closes with
  // SelectedGroup still null.
  if (cbGroups->count() > 0) cbGroups->setCurrentIndex(0);
}

void TfrmMyshipsSelectGroup::cbGroupsChange() { btnOK->setEnabled(cbGroups->currentIndex() >= 0); }

void TfrmMyshipsSelectGroup::btnOKClick() {
  const int index = cbGroups->currentIndex();
  if (index >= 0 && frmManageMyShips) {
    // The stored id, not the row, finds the node, so the node is read from the tree as it is now.
    SelectedGroup = FindMyShipGroup(frmManageMyShips->MyShipsTree, cbGroups->itemData(index).toLongLong());
  }
  // Accepts even when no entry is current; SelectedGroup is then null.
  accept();
}

void TfrmMyshipsSelectGroup::bntCanelClick() {
  SelectedGroup = nullptr;
  reject();
}
