// Frame on the chart with the details of one aid to navigation.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

class TframeAtonDetails : public QFrame {
  Q_OBJECT
 public:
  explicit TframeAtonDetails(QWidget* owner = nullptr);
  ~TframeAtonDetails() override;
};

extern TframeAtonDetails* frameAtonDetails;
