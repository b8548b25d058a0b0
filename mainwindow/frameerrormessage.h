// Frame on the chart that shows a server error message with its hint, in the bottom right corner
// of the chart panel.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>
#include <QRect>

class QGroupBox;
class QLabel;

class TframeErrorMessage : public QFrame {
  Q_OBJECT
 public:
  explicit TframeErrorMessage(QWidget* owner = nullptr);
  ~TframeErrorMessage() override;

  // Shows the translated message of a server error code and its hint.
  void ShowError(int code);

  // The notification of a server error: a code below 0 hides the frame; any other code places it
  // 5 pixels inside the bottom right corner of the chart panel (chartPanel in host's coordinates),
  // makes it a child of host and shows that error.
  void ShowOn(QWidget* host, const QRect& chartPanel, int code);
  // Moves the frame to its corner of the chart panel (after the main window changed its size).
  void Place(const QRect& chartPanel);
  void Remove();
  bool Shown() const;

  QGroupBox* grpError = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblMsg = nullptr;
};

extern TframeErrorMessage* frameErrorMessage;
