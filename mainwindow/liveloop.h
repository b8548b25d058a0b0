// The live-position worker: while live positions are on it waits for datagrams on the UDP client and
// posts each valid position to the UI thread (code 104, the record by value); between datagrams it
// fetches the thumbnail the selection asked for (thumbRequest) and sends it (code 8).
//
// Threads: start() and stop() belong to the UI thread; run() is the worker's body. The worker never
// touches the store: positions travel by value and the UI thread merges them. The worker's idle wait is
// a wait of its base (platform/workerthread.h), so stop() ends it at once; a receive waits at most 50 ms
// and a thumbnail transfer is cut off by DisconnectHttpClients, which the window calls first. The
// outbox is guarded by the base's mutex, and a datagram queued wakes the idle wait.
//
// The datagrams the UI thread sends (subscription, keep-alive, stop) go out from the worker too: the
// first send to a host looks its name up, and a stalled resolver must not freeze the window. When the
// client has no socket (no host, a name that does not resolve, a refused peer) the worker waits
// kErrorWait before it tries again instead of going round at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/workerthread.h"

namespace tdw {

class MessageHub;
class UdpClient;

class LiveLoop : public WorkerThread {
 public:
  LiveLoop(MessageHub& hub, UdpClient& udp);
  ~LiveLoop() override;

  // Any thread: queues one datagram for the server and wakes the worker, which sends it. Without a
  // running worker it is sent at once.
  void send(std::vector<std::uint8_t> datagram);
  // Receives tried since the start (a failed one included).
  std::uint64_t Receives() const { return receives_.load(); }

  // How long the worker waits after a receive that failed at once.
  static constexpr std::chrono::milliseconds kErrorWait{1000};
  // The worker's body (public so that the window's threadRealTimeUDPRun can name it).
  void run() override;

 private:
  // Waits for time unless stopped or a datagram waits to go out; false when stopped.
  bool waitFor(std::chrono::milliseconds time);
  void sendQueued();
  void receiveOne();
  void fetchThumbnail();

  MessageHub& hub_;
  UdpClient& udp_;
  std::deque<std::vector<std::uint8_t>> outbox_;  // guarded by mutex()
  std::atomic<std::uint64_t> receives_{0};
};

}  // namespace tdw
