// The live-position worker: while live positions are on it waits for datagrams on the UDP client and
// posts each valid position to the UI thread (code 104, the record by value); between datagrams it
// fetches the thumbnail the selection asked for (thumbImo / thumbMmsi) and sends it (code 8).
//
// Threads: start() and stop() belong to the UI thread; run() is the worker's body. The worker never
// touches the store: positions travel by value and the UI thread merges them. stopMutex_ guards stop_;
// the worker's idle wait is on wake_, so stop() ends it at once; a receive waits at most 50 ms and a
// thumbnail transfer is cut off by DisconnectHttpClients, which the window calls first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tdw {

class MessageHub;
class UdpClient;

class LiveLoop {
 public:
  LiveLoop(MessageHub& hub, UdpClient& udp);
  ~LiveLoop();
  LiveLoop(const LiveLoop&) = delete;
  LiveLoop& operator=(const LiveLoop&) = delete;

  // Starts the worker unless it runs.
  void start();
  // Sets the stop flag, wakes the wait and joins. A no-op when the worker does not run.
  void stop();
  bool running() const { return thread_.joinable(); }
  // The worker's body (public so that the window's threadRealTimeUDPRun can name it).
  void run();

 private:
  bool waitFor(std::chrono::milliseconds time);
  bool stopped();
  void receiveOne();
  void fetchThumbnail();

  MessageHub& hub_;
  UdpClient& udp_;
  std::mutex stopMutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tdw
