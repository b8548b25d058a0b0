// Frame on the chart with the track bar that dims the chart.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>

class TframeDimScreen : public QFrame {
  Q_OBJECT
 public:
  explicit TframeDimScreen(QWidget* owner = nullptr);
  ~TframeDimScreen() override;
};

extern TframeDimScreen* frameDimScreen;
