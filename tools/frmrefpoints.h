// The user's reference points: the list of refPoints (core/datatables.h) with the active point
// (currentRefPoint), and the commands New, Edit, Position Up, Position Down and Delete. List item i is always
// point i; once the user selects an item, it is the active point. Edit opens the editor (tools/frmrefpointedit.h)
// on the active point. The main window stores the points after the window closes.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

class QLabel;
class QListWidget;
class QPushButton;

class TfrmRefPoints : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmRefPoints(QWidget* owner = nullptr);
  ~TfrmRefPoints() override;

  void lstRPClick();
  void btnNewClick();
  void btnChangeClick();
  void btnUpClick();
  void btnDownClick();
  void btnDeleteClick();
  void btnCloseClick();

  QListWidget* lstRP = nullptr;
  QLabel* lblRPName = nullptr;
  QLabel* lblRPLat = nullptr;
  QLabel* lblRPLon = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnChange = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void FormActivate() override;

 private:
  int selectedRow() const;
  void select(int row);
  void showActivePoint();
  void swapRows(int row, int other);
};

extern TfrmRefPoints* frmRefPoints;
