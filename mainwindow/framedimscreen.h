// Frame on the chart with the track bar that dims the chart: 0 (top) leaves it as it is, 204
// (bottom) darkens it most.
// The window is created once at start and lives until the program ends; its global pointer is set
// first thing in the constructor and cleared by the destructor.
#pragma once

#include <QFrame>
#include <QPoint>

class QSlider;
class QToolButton;

class TframeDimScreen : public QFrame {
  Q_OBJECT
 public:
  explicit TframeDimScreen(QWidget* owner = nullptr);
  ~TframeDimScreen() override;

  static constexpr int kMaxDim = 204;

  // The track bar moved (by the user or by code): the dimming setting follows and the chart is
  // drawn again.
  void trackBarChange(int position);

  // The dimming button: hides a shown frame; otherwise shows it on host with its left edge at
  // buttonLeft + 1 and its bottom 2 pixels above statusBarTop (host coordinates).
  void Toggle(QWidget* host, int buttonLeft, int statusBarTop);
  bool Shown() const;

  QToolButton* btnLight = nullptr;  // icons only
  QSlider* trackBar = nullptr;
  QToolButton* btnDark = nullptr;
};

extern TframeDimScreen* frameDimScreen;
