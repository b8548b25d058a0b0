// Frame on the chart that shows a server error message with its hint.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

class TframeErrorMessage : public QFrame {
  Q_OBJECT
 public:
  explicit TframeErrorMessage(QWidget* owner = nullptr);
  ~TframeErrorMessage() override;
};

extern TframeErrorMessage* frameErrorMessage;
