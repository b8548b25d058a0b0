// The base of the classes that own one worker thread (start(), stop(), run()): whoever starts it stops
// it, and a stop wakes the worker's waits before it joins. A derived class gives only run(), the body.
//
// Threads: start(), stop() and running() belong to the owner's thread; stopped() and waitFor() are for
// run(); wake() and mutex() for any thread. The stop flag is a std::stop_source made anew at each start,
// before the thread exists, so the worker reads it without a lock. stop() requests it, which ends every
// waitFor() at once and releases a send of the worker that waits in the message hub for the UI thread
// (platform/hub.h), and joins. mutex() guards whatever the derived class's ready() test of waitFor()
// reads (the live loop's outbox): change that under mutex(), then wake().
//
// The derived class's destructor calls stop(): the worker's run() uses the derived members, which are
// gone by the time this base's destructor runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tdw {

class WorkerThread {
 public:
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs run() on a new thread unless the worker runs; true when it runs afterwards.
  bool start();
  // Requests the stop (waking the worker's waits, releasing its send that waits in the hub; the message
  // is dropped) and joins. Only the stop flag when it does not run.
  void stop();
  bool running() const { return thread_.joinable(); }
  // The worker's body (public so that the owner can name it).
  virtual void run() = 0;

 protected:
  WorkerThread() = default;

  bool stopped() const { return stop_.stop_requested(); }
  // Waits up to `time`, ended early by stop() and, when ready is given, by a wake() after which ready()
  // holds (tested with mutex() held). False when stopped.
  bool waitFor(std::chrono::milliseconds time, const std::function<bool()>& ready = {});
  void wake() { wake_.notify_all(); }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::stop_source stop_;
  std::thread thread_;
};

}  // namespace tdw
