// The message hub: how worker threads, timers and other parts reach the main window. A message is a
// code, a 64-bit value and an optional payload carried by value. The handler always runs on the UI
// (Qt main) thread, inside the guarded dispatch.
//
//  - post() queues from any thread; messages are handled in the order they were queued, also inside
//    nested loops (modal dialogs, processEvents), but not inside the loop in which the UI thread waits
//    for a query (platform/querywait.h): the query is synchronous for its handler, so the messages wait
//    until it ended and then come in their order.
//  - send() from a worker queues in the same order and blocks the worker until the handler returned;
//    on the UI thread it runs the handler at once.
//  - beginShutdown() releases every waiting sender with "not delivered" and drops every message not
//    yet handled and every later one. The main window calls it before it joins its threads, so a
//    worker blocked in send() cannot dead-lock the join.
//  - A worker thread may tie its sends to its stop (releaseSendsOnStop; platform/workerthread.h does it
//    for its threads): once the stop is requested a waiting send is released the same way and later
//    ones return at once, so the join that follows cannot wait on a worker that waits on the joining
//    thread.
#pragma once

#include "platform/guarded.h"

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace tdw {

struct HubMessage {
  int code = 0;
  std::int64_t value = 0;
  std::any payload;
};

class MessageHub {
 public:
  using Handler = std::function<void(const HubMessage&)>;

  static MessageHub& instance();

  // Installed by the main window (tests install a recording handler). While none is installed,
  // posted messages are dropped when their turn comes and sends return false.
  void setHandler(Handler handler);

  void post(int code, std::int64_t value, std::any payload = {});
  // True when the handler ran; false = not delivered (shut-down, no handler, no application, or the
  // sending thread's stop requested before the handler took the message, which is then dropped). A
  // message the handler has taken is waited for as always: its payload may point at the sender's memory.
  bool send(int code, std::int64_t value, std::any payload = {});
  // The calling thread's sends from now on are released when `stop` is requested (see above).
  static void releaseSendsOnStop(std::stop_token stop);

  void beginShutdown();
  bool shuttingDown() const;

  // Messages queued and not handled yet.
  std::size_t pendingCount() const;
  // Blocks the calling thread (without serving events) until at least `count` messages are queued;
  // false on time-out.
  bool waitUntilPending(std::size_t count, std::chrono::milliseconds timeout) const;

  // Releases waiting senders, drops the queue, forgets the handler and ends a shut-down.
  void resetForTesting();

  MessageHub(const MessageHub&) = delete;
  MessageHub& operator=(const MessageHub&) = delete;

 private:
  struct Item {
    HubMessage message;
    bool isSend = false;
    bool done = false;       // guarded by mutex_
    bool delivered = false;  // guarded by mutex_
  };

  MessageHub() = default;
  void enqueue(const std::shared_ptr<Item>& item);
  void deliverNext();
  void releaseAllLocked();
  void releaseSend(const std::shared_ptr<Item>& item);

  // mutex_ guards queue_, handler_ and shuttingDown_, and the done/delivered flags of queued sends:
  // they are shared by the UI thread and every thread that posts or sends.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<std::shared_ptr<Item>> queue_;
  Handler handler_;
  bool shuttingDown_ = false;
};

}  // namespace tdw
