// Choice of the My Ships group that receives added vessels, asked when there are two or more groups.
// The opener shows it modally and reads SelectedGroup: the chosen group node of the manager's tree,
// null when the user cancelled. The node is valid until the tree is next read from its file.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include "tools/toolwindow.h"

class QComboBox;
class QPushButton;
class QTreeWidgetItem;

class TfrmMyshipsSelectGroup : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmMyshipsSelectGroup(QWidget* owner = nullptr);
  ~TfrmMyshipsSelectGroup() override;

  // Runs at every showing: no group chosen, the list refilled from the manager's groups in order, the
  // first one selected.
  void FormShow();
  void cbGroupsChange();
  void btnOKClick();
  void bntCanelClick();

  QTreeWidgetItem* SelectedGroup = nullptr;

  QComboBox* cbGroups = nullptr;  // item data: the group's node id
  QPushButton* btnOK = nullptr;
  QPushButton* bntCanel = nullptr;

 protected:
  void FormActivate() override { FormShow(); }
};

extern TfrmMyshipsSelectGroup* frmMyshipsSelectGroup;
