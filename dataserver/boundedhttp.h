// An HTTP server (cpp-httplib's routing and replies) whose connections cannot exhaust it: a request is
// handed to a worker only once it is complete, so clients that send slowly hold no worker, and every request
// and reply is bounded in size and time.
//
// Threads: cpp-httplib's accept loop hands each new connection to the gate (one thread), which reads requests
// into memory with poll(): the head must end within headBytes, a body is taken only with a Content-Length of
// at most payloadBytes and without a content or transfer coding, and the whole request must arrive within
// requestDeadline (an idle kept-alive connection waits as long for its next request). A complete request goes
// to one of `workers` threads, which runs the routes and writes the reply (short requests before long ones,
// so a crowd of large bodies never keeps a search waiting behind it); a reply that moves nothing for
// writeIdle, or is not written within writeDeadline, ends its connection. After a reply a kept-alive
// connection goes back to the gate. The gate's connections and the requests waiting for or in a worker share
// one budget of bufferedBytes, counted as the memory their buffers take (a buffer doubles as it fills, up to
// the size the request's head gives and no further); what does not fit is refused with 503. One address (an IPv6 /64 counts as one)
// holds at most maxConnectionsPerAddress of the gate's connections, and when the gate is full a newcomer
// from an address that holds fewer than the busiest one takes the place of that address's connection
// nearest its deadline: clients of one address, however many, never lock out another address.
//
// Refusals are plain replies that close the connection: 408 (request too slow), 411 (chunked body), 413 (body
// too long), 415 (coded body), 431 (head too long), 503 (too many connections).
//
// Routes are added as on any httplib::Server; start with bindListening() and listen_after_bind() on a thread
// of the caller's, end with stopAll() (not httplib's stop(), which leaves the gate and the workers running).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tdw {

struct HttpLimits {
  std::size_t headBytes = 64 * 1024;
  std::size_t payloadBytes = 1024 * 1024;  // the largest information-script envelope is a few kilobytes
  std::chrono::milliseconds requestDeadline{10000};
  std::chrono::milliseconds writeIdle{10000};
  std::chrono::milliseconds writeDeadline{120000};
  std::size_t maxConnections = 512;  // waiting in the gate
  std::size_t maxConnectionsPerAddress = 64;
  std::size_t bufferedBytes = 64 * 1024 * 1024;
  std::size_t workers = 8;
  std::size_t keepAliveRequests = 100;
};

class BoundedHttpServer : public httplib::Server {
 public:
  explicit BoundedHttpServer(HttpLimits limits = {});
  ~BoundedHttpServer() override;

  // Binds the port (0: any free one) and listens on it, never sharing it with a server already there, with the
  // longest listen queue the kernel allows. Returns the port, or -1 when it can not be bound.
  int bindListening(const std::string& host, int port);

  // Ends the accept loop (as httplib's stop()), then the gate and the workers; open connections are closed.
  void stopAll();

  const HttpLimits& limits() const { return limits_; }
  // Connections taken from the accept loop, connections refused by a limit, and replies cut off by a write
  // limit, so far (for tests).
  std::size_t accepted() const { return accepted_.load(); }
  std::size_t refusals() const { return refusals_.load(); }
  std::size_t cutOffReplies() const { return cutOff_.load(); }
  // Requests handed to the workers and not yet finished: served or waiting for a worker (for tests).
  std::size_t queuedRequests() {
    std::lock_guard lock(mutex_);
    return queued_;
  }

 private:
  struct Connection {
    int fd = -1;
    std::string peer;    // the client's address, as the per-address bound counts it
    std::string buffer;  // read, not yet handed to the routes
    std::size_t charged = 0;   // what the budget holds for `buffer`: its capacity, not only what it holds
    std::size_t expected = 0;  // the whole request's size, once its head is read; 0 before
    std::size_t requests = 0;
    std::chrono::steady_clock::time_point deadline;
  };
  enum class Verdict { Wait, Ready, Refuse };

  bool process_and_close_socket(socket_t sock) override;
  void adopt(Connection c);
  void gateLoop();
  void readFrom(Connection& c, bool& eof);
  void release(Connection& c);
  bool grow(Connection& c, std::size_t capacity);
  void takeIncoming(std::vector<int>& fresh);
  bool makeRoomFor(const std::string& peer);
  Connection takeOut(std::map<int, Connection>::iterator it);
  void consider(int fd, bool eof);
  Verdict judge(const Connection& c, int& status, std::size_t& requestBytes) const;
  void refuse(Connection& c, int status);
  void dispatch(Connection c);
  void serveNext();
  void serve(Connection c);
  void closeConnection(Connection& c);

  HttpLimits limits_;
  int wakeFd_ = -1;
  std::thread gate_;
  std::unique_ptr<httplib::ThreadPool> pool_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::atomic<std::size_t> refusals_{0};
  std::atomic<std::size_t> cutOff_{0};

  std::mutex mutex_;  // guards incoming_, buffered_, queued_, busy_, the two waiting lanes: shared by the gate,
                      // the workers and stopAll
  std::condition_variable idle_;
  std::deque<Connection> incoming_;
  std::size_t buffered_ = 0;  // capacity of the buffers of the gate's connections and the queued requests
  std::size_t queued_ = 0;    // requests handed to the pool and not yet finished
  std::set<int> busy_;        // sockets a worker serves, so stopAll can cut their writes short
  std::deque<Connection> shortWaiting_;  // complete requests for a worker: short ones first, then long ones
  std::deque<Connection> longWaiting_;
  std::map<int, Connection> gateConnections_;  // the gate thread's own
  std::map<std::string, std::size_t> perPeer_;  // the gate thread's: its connections by address
  bool overBudget_ = false;                    // the gate thread's: the last read passed bufferedBytes
};

}  // namespace tdw
