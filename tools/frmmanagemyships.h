// The user's My Ships groups and vessels, and the operations through which the rest of the viewer
// reads and changes them. The window owns the tree view MyShipsTree (groups at the top level, their
// vessels below, each vessel with its TMyShipRecord) and its binding to the file "myships" of the
// program folder.
//
// Every change made through these operations is saved at once and read back, which rebuilds every
// node and record: keep an MMSI or a group's id (MyShipNodeId), never a node or record pointer, across
// a call. Changes made in the window itself (names, groups, moves, Enabled states) stay in the tree
// until the window closes, which saves them. The window is created once at start and lives until the
// program ends; its global pointer is set first thing in the constructor and cleared by the
// destructor. UI thread only.
#pragma once

#include "tools/myshipsbook.h"
#include "tools/toolwindow.h"

#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmManageMyShips : public TToolWindow {
  Q_OBJECT
 public:
  using my_ships_data_s = tdw::MyShipToAdd;

  explicit TfrmManageMyShips(QWidget* owner = nullptr);
  ~TfrmManageMyShips() override;

  // 0: not one of My Ships; else 1, or with `askEnabled` whether it is in an enabled group.
  int IsMyShip(std::uint32_t mmsi, bool askEnabled) const;
  // Add to a group (the group picker asks which when there are two or more; its Cancel adds nothing),
  // then SaveTree. No test for duplicates: callers ask IsMyShip first.
  void AddShip(std::uint32_t mmsi, std::uint32_t imo, const QString& name);
  void AddShips(const std::vector<my_ships_data_s>& list);
  // Deletes the first vessel of that MMSI, then SaveTree; nothing when there is none.
  void RemoveShip(std::uint32_t mmsi);
  // Group states into the records, the file written, read back, the main window's group box refilled.
  // When the file cannot be written the user is told and the tree keeps the change.
  void SaveTree();
  // The tree from the file (changes not saved are lost), then the main window's group box refilled.
  void ReloadTree();
  // The main window's group box (cbMyShipsGroups) from the tree; item 0 chosen, its list refilled.
  void FillGroupsCombo();
  // The one-time import of the legacy list (program folder + "myships.ini").
  void ImportIni(const QString& path);

  CJsonTree& Tree() { return book_->tree(); }
  const std::vector<TMyShipRecord*>& Index() const { return book_->index(); }
  tdw::MyShipsBook& Book() { return *book_; }

  // Handlers.
  void btnOKClick();
  void MyShipsTreeContextPopup(const QPoint& pos);
  // The entries of PopUpMyShips for `node` (null: off any node); the node becomes the selected one.
  void PreparePopUp(QTreeWidgetItem* node);
  void treePopUpRenameGroupClick();
  void treePopUpAddGroupClick();
  void treePopUpDeleteGroupClick();
  void treePopUpDeleteVesselClick();
  void treePopUpGroupEnabledClick();
  void MyShipsTreeDblClick(QTreeWidgetItem* node);
  void MyShipsTreeExpanded(QTreeWidgetItem* node);

  QTreeWidget* MyShipsTree = nullptr;
  QPushButton* btnOK = nullptr;
  QMenu* PopUpMyShips = nullptr;
  QAction* treePopUpRenameGroup = nullptr;
  QAction* treePopUpAddGroup = nullptr;
  QAction* treePopUpDeleteGroup = nullptr;
  QAction* treePopUpDeleteVessel = nullptr;
  QAction* treePopUpGroupEnabled = nullptr;

 protected:
  void FormActivate() override;
  void FormClose() override;

 private:
  void buildView();
  void setToolWindowCalls();

  std::unique_ptr<tdw::MyShipsBook> book_;
};

extern TfrmManageMyShips* frmManageMyShips;
