// The user's favourite views of the chart: adds the current view under a name, renames, deletes and reorders
// the views of favoriteViews (core/datatables.h). List item i is always view i. Every change goes into the
// table at once; the file is written, and the main window's favourites box refilled, when the window closes.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

class QComboBox;
class QListWidget;
class QPushButton;

// Fills a favourites box (the main window's cmbFavorites) from favoriteViews, in table order, with nothing
// chosen and without signals: one insertion for the whole list, so that a long list fills in one step.
void FillFavoritesBox(QComboBox& box);

class TfrmFavorites : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmFavorites(QWidget* owner = nullptr);
  ~TfrmFavorites() override;

  void btnAddClick();
  void btnChangeClick();
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();
  void btnCloseClick();

  QListWidget* lstFav = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnChange = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void FormActivate() override;
  void FormClose() override;
  void DismissRequested(Dismiss how) override;

 private:
  int selectedRow() const;
  void swapRows(int row, int other);
};

extern TfrmFavorites* frmFavorites;
