#include "widgets/centre.h"

#include "widgets/windowcalls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QWidget>
#include <QWindow>

void CentreOnMainWindow(QWidget* window) {
  const QWidget* main = tdw::MainWindow();
  if (main && main->isVisible()) {
    window->move(main->frameGeometry().center() - window->rect().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
}

QSize MinimumSizeOnScreen(QSize wanted, QSize available, QSize frame) {
  if (available.isEmpty()) return wanted;
  const QSize room = (available - frame).expandedTo(QSize(1, 1));
  return wanted.boundedTo(room);
}

namespace {

// Applies the minimum for the window's present screen and frame; watches for a show and a change of
// screen.
class MinimumSizeKeeper : public QObject {
 public:
  MinimumSizeKeeper(QWidget* window, QSize wanted) : QObject(window), window_(window), wanted_(wanted) {
    window->installEventFilter(this);
    apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      if (QWindow* handle = window_->windowHandle(); handle && !connected_) {
        connected_ = true;
        connect(handle, &QWindow::screenChanged, this, [this] { apply(); });
      }
      apply();
    }
    return false;
  }

 private:
  void apply() {
    const QScreen* screen = window_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is known once the window is shown; before that it counts nothing.
    const QSize frame = window_->isVisible() ? window_->frameGeometry().size() - window_->size() : QSize(0, 0);
    window_->setMinimumSize(MinimumSizeOnScreen(wanted_, screen->availableGeometry().size(), frame));
  }

  QWidget* window_;
  QSize wanted_;
  bool connected_ = false;
};

}  // namespace

void KeepMinimumSizeOnScreen(QWidget* window, QSize wanted) { new MinimumSizeKeeper(window, wanted); }
