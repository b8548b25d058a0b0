// Inmarsat numbers of a vessel, as the ship particulars window fetched them.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor. It keeps nothing between showings.
#pragma once

#include <QString>

#include "tools/toolwindow.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TfrmInmarsatDetails : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmInmarsatDetails(QWidget* owner = nullptr);
  ~TfrmInmarsatDetails() override;

  // Shows `text` (lines ending in CR LF) under `caption`, modally.
  void ShowDetails(const QString& caption, const QString& text);

  void btnOKClick();
  void btnCopyAllClick();

  QPlainTextEdit* memoInmarSat = nullptr;
  QWidget* pnlBtn = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCopyAll = nullptr;

 protected:
  // Shows the window modally (tests show it without blocking).
  virtual void runModal();

 private:
  QString text_;  // as given, with its CR LF line ends, for the copy
};

extern TfrmInmarsatDetails* frmInmarsatDetails;
