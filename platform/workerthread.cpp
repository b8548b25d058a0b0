/*
 * Runs the worker's lifecycle: start() makes a fresh stop source and launches run() on a thread
 * that first registers its stop token with the message hub, and stop() requests the stop and
 * joins.
 */
#include "platform/workerthread.h"

#include "platform/hub.h"

namespace tdw {

WorkerThread::~WorkerThread() { stop(); }

bool WorkerThread::start() {
  if (thread_.joinable()) return true;
  // Replaced before the thread exists, so the worker reads it without a lock.
  stop_ = std::stop_source();
  thread_ = std::thread([this, stop = stop_.get_token()] {
    MessageHub::releaseSendsOnStop(stop);
    run();
  });
  return true;
}

void WorkerThread::stop() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

bool WorkerThread::waitFor(std::chrono::milliseconds time, const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, stop_.get_token(), time, [&] { return ready && ready(); });
  return !stop_.stop_requested();
}

}  // namespace tdw
