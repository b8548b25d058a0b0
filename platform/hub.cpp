#include "platform/hub.h"

#include "platform/querywait.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tdw {

namespace {

// The stop a worker tied its sends to (none by default).
thread_local std::stop_token senderStop;

}  // namespace

MessageHub& MessageHub::instance() {
  // Never destroyed: worker threads may still reach it while static objects are torn down.
  static MessageHub* hub = new MessageHub;
  return *hub;
}

void MessageHub::releaseSendsOnStop(std::stop_token stop) { senderStop = std::move(stop); }

void MessageHub::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void MessageHub::post(int code, std::int64_t value, std::any payload) {
  auto item = std::make_shared<Item>();
  item->message = HubMessage{code, value, std::move(payload)};
  enqueue(item);
}

bool MessageHub::send(int code, std::int64_t value, std::any payload) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  if (OnUiThread()) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      if (shuttingDown_ || !handler_) return false;
      handler = handler_;
    }
    const HubMessage message{code, value, std::move(payload)};
    guarded([&] { handler(message); });
    return true;
  }

  const std::stop_token& stop = senderStop;
  if (stop.stop_requested()) return false;
  auto item = std::make_shared<Item>();
  item->message = HubMessage{code, value, std::move(payload)};
  item->isSend = true;
  enqueue(item);
  // Runs at once when the stop came in the meantime. Declared before the lock: its end waits for a
  // release running on another thread, which needs the mutex.
  const auto release = [this, &item] { releaseSend(item); };
  std::stop_callback<decltype(release)> onStop(stop, release);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return item->done; });
  return item->delivered;
}

void MessageHub::releaseSend(const std::shared_ptr<Item>& item) {
  {
    std::lock_guard lock(mutex_);
    const auto queued = std::find(queue_.begin(), queue_.end(), item);
    if (item->done || queued == queue_.end()) return;  // answered, or in the handler's hands
    queue_.erase(queued);  // not taken yet: dropped, as at a shut-down
    item->done = true;     // delivered stays false
  }
  changed_.notify_all();
}

void MessageHub::enqueue(const std::shared_ptr<Item>& item) {
  QCoreApplication* app = QCoreApplication::instance();
  {
    std::lock_guard lock(mutex_);
    if (shuttingDown_ || app == nullptr) {
      item->done = true;
      return;
    }
    queue_.push_back(item);
  }
  changed_.notify_all();
  // One queued call a message, each taking the front of the queue: the order stays that of the queue
  // whichever thread's call the event loop serves first.
  QMetaObject::invokeMethod(app, [this] { deliverNext(); }, Qt::QueuedConnection);
}

void MessageHub::deliverNext() {
  // While the UI thread waits for a query the message stays queued; this call comes again afterwards.
  if (DeferWhileHeld(QCoreApplication::instance(), [this] { deliverNext(); })) return;
  std::shared_ptr<Item> item;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;  // dropped by a shut-down or a reset
    item = std::move(queue_.front());
    queue_.pop_front();
    handler = handler_;
  }
  if (handler) guarded([&] { handler(item->message); });
  if (item->isSend) {
    {
      std::lock_guard lock(mutex_);
      item->done = true;
      item->delivered = static_cast<bool>(handler);
    }
    changed_.notify_all();
  }
}

void MessageHub::releaseAllLocked() {
  for (const auto& item : queue_) item->done = true;  // delivered stays false
  queue_.clear();
}

void MessageHub::beginShutdown() {
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
    releaseAllLocked();
  }
  changed_.notify_all();
}

bool MessageHub::shuttingDown() const {
  std::lock_guard lock(mutex_);
  return shuttingDown_;
}

std::size_t MessageHub::pendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool MessageHub::waitUntilPending(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return queue_.size() >= count; });
}

void MessageHub::resetForTesting() {
  {
    std::lock_guard lock(mutex_);
    releaseAllLocked();
    handler_ = nullptr;
    shuttingDown_ = false;
  }
  changed_.notify_all();
}

}  // namespace tdw
