#include "widgets/centre.h"

#include "widgets/windowcalls.h"

#include "platform/querywait.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// What a window may take of an `available` area when the window manager adds `frame` around it.
QSize roomFor(QSize available, QSize frame) { return (available - frame).expandedTo(QSize(1, 1)); }

// The title bar and borders the window manager gives window: its own once it was shown, else the main
// window's (dialogs get the same decoration), else none.
QMargins frameOf(const QWidget* window, const QWidget* main) {
  for (const QWidget* w : {window, main})
    if (w && w->windowHandle() && w->isVisible()) {
      const QMargins m = w->windowHandle()->frameMargins();
      if (!m.isNull()) return m;
    }
  return {};
}

// The frame position fitOnScreen last centred a window at, for as long as that showing lasts.
const char* const kCentredAt = "tdwCentredAt";

void fitOnScreen(QWidget* window, bool centreIt) {
  const QWidget* main = tdw::MainWindow();
  const bool onMain = main && main != window && main->isVisible();
  const QScreen* screen = onMain ? main->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QMargins frame = frameOf(window, onMain ? main : nullptr);
  const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize room = roomFor(available.size(), frameSize);
  // A window made smaller than its controls need (a design size under a skin with more padding) grows to
  // them, as far as the screen allows; then the whole is cut to the screen.
  if (const QLayout* layout = window->layout()) {
    const QSize need = layout->minimumSize().boundedTo(room);
    const QSize size = window->size();
    if (need.width() > size.width() || need.height() > size.height()) {
      window->setMaximumSize(window->maximumSize().expandedTo(need));
      window->setMinimumSize(window->minimumSize().expandedTo(need));
      window->resize(size.expandedTo(need));
    }
  }
  const QSize minimum = window->minimumSize();
  if (minimum.boundedTo(room) != minimum) window->setMinimumSize(minimum.boundedTo(room));
  if (window->size().boundedTo(room) != window->size()) window->resize(window->size().boundedTo(room));
  if (!centreIt) return;  // the opener's place stands
  const QPoint centre = onMain ? main->frameGeometry().center() : available.center();
  QPoint topLeft = PlaceInside(window->size() + frameSize, centre, available);
  // Before the window exists on the screen, move() names where its frame goes. Once it exists, move()
  // places the frame's top-left corner by the frame Qt knows for the window; until the window manager has
  // framed it once, Qt knows none and the point is where the client area goes.
  if (window->testAttribute(Qt::WA_WState_Created) && window->geometry().topLeft() == window->pos())
    topLeft += QPoint(frame.left(), frame.top());
  window->move(topLeft);
  window->setProperty(kCentredAt, window->pos());
}

// Whether window still stands where fitOnScreen centred it in this showing (nobody has moved it since).
bool stillWhereCentred(const QWidget* window) {
  const QVariant at = window->property(kCentredAt);
  return at.isValid() && at.toPoint() == window->pos();
}

class DialogPlacer : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Hide) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || event->spontaneous() || placing_) return false;
    placing_ = true;
    switch (type) {
      case QEvent::Show:
        // A window its opener placed since its last showing (a filter under its button) keeps that
        // place; only its size is fitted.
        fitOnScreen(dialog, !dialog->testAttribute(Qt::WA_Moved));
        break;
      case QEvent::Resize:
        // What the window fills in as it is shown (loaded texts, a skin's padding) makes it larger after
        // it was centred: it is centred again, unless it was moved meanwhile.
        if (dialog->isVisible() && stillWhereCentred(dialog)) fitOnScreen(dialog, true);
        break;
      case QEvent::Hide:
        // Our own move() left Qt::WA_Moved set, which the next showing would read as "placed by its
        // opener": cleared, so that it is set again only by an opener that places the window.
        dialog->setAttribute(Qt::WA_Moved, false);
        dialog->setProperty(kCentredAt, QVariant());
        break;
      default:
        break;
    }
    placing_ = false;
    return false;
  }

 private:
  bool placing_ = false;  // our own resize and move while placing a window
};

}  // namespace

void CentreOnMainWindow(QWidget* window) { fitOnScreen(window, true); }

QPoint PlaceInside(QSize size, QPoint centre, const QRect& available) {
  QPoint topLeft = centre - QPoint(size.width() / 2, size.height() / 2);
  topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.left() + available.width() - size.width())));
  topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.top() + available.height() - size.height())));
  return topLeft;
}

void FitEveryDialogOnShow() {
  static DialogPlacer* placer = nullptr;
  if (placer || !qApp) return;
  placer = new DialogPlacer(qApp);
  qApp->installEventFilter(placer);
}

QSize MinimumSizeOnScreen(QSize wanted, QSize available, QSize frame) {
  if (available.isEmpty()) return wanted;
  return wanted.boundedTo(roomFor(available, frame));
}

namespace {

// Applies the minimum for the window's present screen and frame, and fits the window's normal size to
// it; watches for a show, a return to the normal state and a change of screen.
class MinimumSizeKeeper : public QObject {
 public:
  MinimumSizeKeeper(QWidget* window, QSize wanted) : QObject(window), window_(window), wanted_(wanted) {
    window->installEventFilter(this);
    apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Show) {
      if (QWindow* handle = window_->windowHandle(); handle && !connected_) {
        connected_ = true;
        connect(handle, &QWindow::screenChanged, this, [this] { apply(); });
      }
      apply();
    } else if (event->type() == QEvent::WindowStateChange) {
      stateChanged();
    }
    return false;
  }

 private:
  void apply() {
    const QScreen* screen = window_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // The frame is known once the window is shown; before that it counts nothing.
    const QSize frame = window_->isVisible() ? window_->frameGeometry().size() - window_->size() : QSize(0, 0);
    window_->setMinimumSize(MinimumSizeOnScreen(wanted_, available.size(), frame));
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QSize fitted = window_->size().boundedTo(roomFor(available.size(), frame));
    if (fitted == window_->size() && available.contains(window_->frameGeometry())) return;
    const QPoint centre = window_->frameGeometry().center();
    window_->resize(fitted);
    // Where it was, moved as little as needed for the whole window to lie on the screen.
    window_->move(PlaceInside(fitted + frame, centre, available));
  }

  // Un-maximised, the window takes the size it had before, which may be larger than the screen. The
  // window manager's new geometry arrives after this event, and the frame it gives a normal window (borders,
  // a handle) later still, with no event to the window: looked at again a little later. Until then the
  // window reads as normal at its maximised size, so a size to return to that fits is left alone.
  void stateChanged() {
    if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
      restoreSize_ = window_->normalGeometry().size();
      return;
    }
    const QSize restore = restoreSize_;
    restoreSize_ = QSize();
    if (const QScreen* screen = window_->screen(); screen && restore.isValid()) {
      const QSize frame = window_->frameGeometry().size() - window_->size();
      if (restore.boundedTo(roomFor(screen->availableGeometry().size(), frame)) == restore) return;
    }
    tdw::PostUiCall(this, [this] { apply(); });
    for (const int ms : {300, 1000}) QTimer::singleShot(ms, this, [this] { apply(); });
  }

  QWidget* window_;
  QSize wanted_;
  bool connected_ = false;
  QSize restoreSize_;  // the normal size while maximised
};

}  // namespace

void KeepMinimumSizeOnScreen(QWidget* window, QSize wanted) { new MinimumSizeKeeper(window, wanted); }
