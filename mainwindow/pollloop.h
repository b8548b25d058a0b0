// The snapshot poll: a worker thread that counts down to the next poll (one code 5 a second),
// downloads and merges a snapshot, and on a failure switches to the other server.
//
// The live datagrams carry no key: a server takes a subscription only from an address that has shown
// the key in a request lately. A subscription sent before the first good poll on a server (a view
// restored zoomed in at the start, or a fail-over) may therefore have been dropped, so the first good
// poll on each server (the first, after a fail-over, after a change in the connection settings) asks
// for it again while live positions are on.
//
// Threads: start() and stop() belong to the UI thread (the main window); run() is the worker's body.
// The worker reaches the window only through the hub; it touches the store only inside LoadSnapshot,
// whose merge the UI thread performs (code 12), and the UDP client only to point it at the other
// server. Every wait of the worker is a wait of its base (platform/workerthread.h), so stop() ends a
// countdown at once. A transfer in flight is cut off by DisconnectHttpClients, which the window calls
// first.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include "platform/workerthread.h"

class CVessels;

namespace tdw {

class MessageHub;
class MemoryStream;
class UdpClient;

class PollLoop : public WorkerThread {
 public:
  // afterPoll runs on the worker after every poll, good or failed (the window writes its last-login
  // mark there).
  PollLoop(MessageHub& hub, CVessels& store, UdpClient& udp, std::function<void()> afterPoll);
  ~PollLoop() override;

  // The worker's body (public so that the window's threadUpdateRun can name it).
  void run() override;

 private:
  // One download and merge; false when the hub no longer delivers (the loop then ends).
  bool pollOnce(MemoryStream& stream);

  MessageHub& hub_;
  CVessels& store_;
  UdpClient& udp_;
  std::function<void()> afterPoll_;
  QString keyShownTo_;  // worker only: the server of the last good poll
};

}  // namespace tdw
