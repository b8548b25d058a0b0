// The ship-type filter: which categories of AIS ship type are shown while the main window's show
// filter is on "AIS Type". The main window shows it modally and reads Cancelled and Changed; while
// placing vessels it asks IsTypeShown, which answers from the choice last confirmed (OK) or restored
// (Cancel), never from checks the user is still making.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor. Nothing of it is stored in a file.
#pragma once

#include "tools/aistypecategories.h"
#include "tools/toolwindow.h"

#include <array>
#include <cstdint>

class QListWidget;
class QPushButton;
class TLinkLabel;

class TfrmFilterAISTypes : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmFilterAISTypes(QWidget* owner = nullptr);
  ~TfrmFilterAISTypes() override;

  bool IsTypeShown(std::uint8_t type) const;

  void lblCheckAllClick();
  void lblUnCheckAllClick();
  void SelectedTypesDblClick();
  void btnOKClick();
  void btnCancelClick();

  int CheckedCount = 0;    // checked items as counted by the last OK or Cancel
  bool Changed = false;    // the last OK found a check that differs from the opening
  bool Cancelled = false;  // the last showing ended with Cancel

  QListWidget* SelectedTypes = nullptr;
  TLinkLabel* lblCheckAll = nullptr;
  TLinkLabel* lblUnCheckAll = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void FormActivate() override;
  void DismissRequested(Dismiss how) override;

 private:
  using States = std::array<bool, tdw::kAisTypeCategoryCount>;
  States checks() const;
  void setChecks(const States& states);
  void setAll(bool checked);
  void commit();

  States saved_{};      // the checks when the window was opened
  States committed_{};  // what IsTypeShown answers from
  int committedCount_ = 0;
};

extern TfrmFilterAISTypes* frmFilterAISTypes;
