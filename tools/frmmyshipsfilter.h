// The My Ships filter: a check list of the groups, where a checked group is enabled, and only vessels
// of enabled groups are shown on the chart while the main window's show filter is on "My Ships". The
// main window shows it modally and reads Cancelled afterwards. OK keeps the new states, Cancel reads
// the groups back from the file; closing saves the tree either way.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include "tools/toolwindow.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TLinkLabel;

class TfrmMyShipsFilter : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmMyShipsFilter(QWidget* owner = nullptr);
  ~TfrmMyShipsFilter() override;

  // The list from the manager's groups, CheckedCount recounted.
  void FillList();
  void lblAllClick(bool check);
  void btnManagerClick();
  void lstMyShipsClickCheck(QListWidgetItem* item);
  void lstMyShipsMouseDown();
  void lstMyShipsDblClick();
  void btnOKClick();
  void btnCancelClick();

  int CheckedCount = 0;
  bool Cancelled = false;  // the last showing ended with Cancel; kept between showings

  QListWidget* lstMyShips = nullptr;  // item data: the group's node id
  TLinkLabel* lblCheckAll = nullptr;
  TLinkLabel* lblUnCheckAll = nullptr;
  QPushButton* btnManager = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void FormActivate() override;
  void FormClose() override;
  void DismissRequested(Dismiss how) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool checkClicked_ = false;  // a check-box click happened since the last press in the list
};

extern TfrmMyShipsFilter* frmMyShipsFilter;
