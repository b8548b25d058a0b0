// About box: the program's title, the account, the system and its memory, and the credits of the language
// files. Each showing asks the system for its memory again and rewrites memTotalText and memAvailText. OK and
// Esc close it. Not translated.
// The window is created once at start and lives until the program ends; its global pointer is set first thing
// in the constructor and cleared by the destructor. UI thread only.
#pragma once

#include "tools/toolwindow.h"

#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Physical memory in bytes.
struct TMemoryStatus {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
// The system's: the kernel's total and its estimate of what is available to start programs.
TMemoryStatus SystemMemoryStatus();
// Whole mebibytes, to the nearest, as decimal text.
QString MebibyteText(std::uint64_t bytes);

class TfrmAbout : public TToolWindow {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* owner = nullptr);
  ~TfrmAbout() override;

  void btnCloseClick();

  // Where the box asks for the memory status (tests answer it).
  std::function<TMemoryStatus()> memoryStatus = SystemMemoryStatus;

  QLabel* Image1 = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblCredits = nullptr;
  QPlainTextEdit* memoCredits = nullptr;
  QLabel* lblUserName = nullptr;
  QLabel* lblOS = nullptr;
  QLabel* lblScreen = nullptr;
  QLabel* lblMemTotal = nullptr;
  QLabel* lblMemAvail = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void FormActivate() override;
  void DismissRequested(Dismiss how) override;
};

extern TfrmAbout* frmAbout;
