#include "platform/querywait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tdw {

namespace {

struct HeldCall {
  QPointer<QObject> context;
  std::function<void()> call;
};

struct HeldEvent {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
};

// UI thread only.
int holdDepth = 0;
std::vector<HeldCall> heldCalls;
std::vector<HeldEvent> heldEvents;
std::vector<QPointer<QSocketNotifier>> heldNotifiers;

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// Sees every event of the UI thread while a wait is on (an application event filter).
class HoldFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The dispatcher may serve a socket despite ExcludeSocketNotifiers. Its notifier rests until the
    // wait ended (a level-triggered socket that stayed ready would keep the loop awake), and then
    // reports the socket, still ready, again.
    if (type == QEvent::SockAct) {
      auto* notifier = qobject_cast<QSocketNotifier*>(watched);
      if (!notifier) return false;
      if (notifier->isEnabled()) {
        notifier->setEnabled(false);
        heldNotifiers.emplace_back(notifier);
      }
      return true;
    }
    if (isUserInput(type) || (type == QEvent::Close && event->spontaneous())) {
      heldEvents.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    return false;
  }
};

HoldFilter* holdFilter = nullptr;

void postCall(const QPointer<QObject>& context, std::function<void()> call) {
  QObject* target = context.data();
  if (!target) return;
  QMetaObject::invokeMethod(
      target,
      [context, call = std::move(call)]() mutable {
        if (!context) return;
        if (DeferWhileHeld(context.data(), call)) return;
        call();
      },
      Qt::QueuedConnection);
}

// Holds back handlers while it lives; the outermost one gives back what it kept.
class Hold {
 public:
  Hold() {
    if (holdDepth++ == 0) {
      holdFilter = new HoldFilter;
      QCoreApplication::instance()->installEventFilter(holdFilter);
    }
  }
  ~Hold() {
    if (--holdDepth != 0) return;
    delete holdFilter;  // also takes it off the application
    holdFilter = nullptr;
    std::vector<QPointer<QSocketNotifier>> notifiers;
    notifiers.swap(heldNotifiers);
    for (const QPointer<QSocketNotifier>& n : notifiers)
      if (n) n->setEnabled(true);
    std::vector<HeldEvent> events;
    events.swap(heldEvents);
    for (HeldEvent& e : events)
      if (e.receiver) QCoreApplication::postEvent(e.receiver.data(), e.event.release());
    std::vector<HeldCall> calls;
    calls.swap(heldCalls);
    for (HeldCall& c : calls) postCall(c.context, std::move(c.call));
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

}  // namespace

bool OnUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool UiCallsHeld() { return holdDepth > 0 && OnUiThread(); }

bool DeferWhileHeld(QObject* context, std::function<void()> call) {
  if (!UiCallsHeld()) return false;
  heldCalls.push_back({context, std::move(call)});
  return true;
}

void PostUiCall(QObject* context, std::function<void()> call) { postCall(context, std::move(call)); }

void WaitForTransfer(const std::function<void()>& transfer) {
  if (!OnUiThread()) {
    transfer();
    return;
  }
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  // The worker only runs the transfer; the UI thread does not touch what the transfer uses until the
  // join below.
  std::thread worker([&] {
    try {
      transfer();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    if (dispatcher) dispatcher->wakeUp();
  });
  {
    Hold hold;
    // Timers are left to the dispatcher, which neither fires them nor wakes for them here: one that
    // comes due waits, due, until the wait ended. (Swallowing their events instead kept a zero or
    // short timer firing, and the loop never slept.)
    constexpr QEventLoop::ProcessEventsFlags waitFlags = QEventLoop::ExcludeUserInputEvents |
                                                         QEventLoop::ExcludeSocketNotifiers |
                                                         QEventLoop::X11ExcludeTimers | QEventLoop::WaitForMoreEvents;
    while (!done.load()) QCoreApplication::processEvents(waitFlags);
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tdw
