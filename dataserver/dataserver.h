// The stand-in data server: the snapshot script, the information script and live UDP positions over a
// simulated fleet, on loopback by default. Tests start it in-process on free ports; tdw-dataserver runs it
// as a program.
//
// Other parts add their own HTTP routes (tiles, updates) and information-script kinds through module
// functions listed in dataserver/modules.cpp, which the constructor runs; they reach the HTTP server through
// http() and the fleet through withSimulation().
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/boundedhttp.h"
#include "dataserver/infokinds.h"
#include "dataserver/fairway.h"
#include "dataserver/landmask.h"
#include "dataserver/simulation.h"

namespace tdw {

struct DataServerAccount {
  std::string userName;
  std::string userKey;
  bool blocked = false;
  std::vector<std::string> allowedAddresses;  // empty = from anywhere
};

// Error codes of the snapshot's error reply, as the viewer translates them.
enum class ServerError : std::int32_t { InvalidUserName = 1, InvalidIp = 3, BlockedAccount = 5 };

class DataServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int httpPort = -1;  // -1 = the port of the build settings, 0 = any free port
    int udpPort = -1;   // likewise
    std::size_t vesselCount = 20000;
    std::uint64_t seed = 1;
    std::vector<DataServerAccount> accounts;  // empty = the build's default user with the build's client key
    int rateSeconds = 60;                     // refresh interval the snapshots ask for
    std::string message;                      // server message carried by every snapshot
    std::filesystem::path landFile;           // empty = world-atlas beside the build, when there
    bool useLand = true;
    std::filesystem::path portsFile;          // empty = the shipped ports.json when found
    std::filesystem::path updateFolder;       // served by the update routes (dataserver/updates.h)
    std::string updateSigningKeyHex;          // signs the update lists; empty = the key beside the program
    std::filesystem::path tileSource;         // world.dat and map.dat the tiles are drawn from; empty = the
                                              // program folder (dataserver/tiles.h)
    std::function<std::uint32_t()> clock;     // Unix seconds; empty = the system clock
    int livePeriodMs = 1000;                  // live datagrams every so often; 0 = only on pumpLive()
    std::chrono::milliseconds subscriptionLifetime{60000};  // without a keep-alive
    // The live datagrams carry an account name but no key: an address may subscribe for an account only while
    // a snapshot or information request with that account's key came from it within this time.
    std::chrono::milliseconds liveAuthorisationLifetime{600000};
    // What one address draws of live positions in all: a burst, then so many a second (dataserver.cpp).
    double liveBurstDatagrams = 500;
    double liveDatagramsPerSecond = 100;
    HttpLimits httpLimits;  // sizes and deadlines of HTTP requests and replies (dataserver/boundedhttp.h)
  };

  explicit DataServer(Options options);
  ~DataServer();
  DataServer(const DataServer&) = delete;
  DataServer& operator=(const DataServer&) = delete;

  // Binds both ports and starts serving. False with errorText() when a port cannot be bound.
  bool start();
  void stop();
  bool running() const { return running_; }
  const std::string& errorText() const { return error_; }

  int httpPort() const { return httpPort_; }
  int udpPort() const { return udpPort_; }
  // "host:port" of the HTTP side, as the viewer's server setting takes it.
  std::string hostPort() const;

  const Options& options() const { return options_; }
  BoundedHttpServer& http() { return *http_; }
  // The land file the fleet keeps clear of; empty when there is none (every cell counts as sea).
  const std::filesystem::path& landFile() const { return landFile_; }
  // Miles of fairway the inland craft sail (0 without the Danube chart's data beside the server).
  double riverMiles() const;

  void registerInfoKind(int kind, InfoHandler handler);
  bool hasInfoKind(int kind) const;

  // The account of a request, or null; `error` then tells why.
  const DataServerAccount* checkAccount(const std::string& userName, const std::string& userKey,
                                        const std::string& remoteAddress, ServerError* error) const;

  std::uint32_t now() const;
  // Runs f on the fleet, brought forward to now(), under the fleet's lock.
  template <class F>
  decltype(auto) withSimulation(F&& f) {
    std::lock_guard lock(simMutex_);
    sim_->advanceTo(now());
    return f(*sim_);
  }

  // Sends the datagrams that are due to every live subscriber now; returns how many went out.
  std::size_t pumpLive();
  std::size_t subscriberCount() const;
  // Datagrams received and handled so far, and a wait for a number of them (for tests).
  std::size_t udpPacketsHandled() const;
  bool waitForUdpPackets(std::size_t count, std::chrono::milliseconds timeout) const;

  // Counters of the HTTP side.
  std::size_t snapshotRequests() const { return snapshotRequests_; }
  std::size_t infoRequests() const { return infoRequests_; }

 private:
  struct Subscriber {
    std::vector<unsigned char> address;  // sockaddr bytes
    std::string userName;
    std::string ip;
    std::int32_t north = 0, south = 0, east = 0, west = 0;
    std::chrono::steady_clock::time_point lastSeen;
    std::uint32_t sentUpTo = 0;  // server time up to which the reports that were due went out (0: none yet)
    bool present = false;        // a second datagram came from its address and port
    std::size_t unprovenLeft = 0;  // positions it may still draw until then
    // A round the budget cut short: the vessels from resumeAt on still owe it the reports due up to cutUpTo
    // (or, for a new view, where they are).
    bool cut = false;
    bool cutNewView = false;
    std::size_t resumeAt = 0;
    std::uint32_t cutUpTo = 0;
  };
  // What one address may still draw of live positions, refilled with time.
  struct LiveBudget {
    double datagrams = 0;
    std::chrono::steady_clock::time_point refilled;
  };

  void addRoutes();
  // Records that `remoteAddress` proved the key of `userName` just now.
  void authoriseLive(const std::string& userName, const std::string& remoteAddress);
  bool liveAuthorised(const std::string& userName, const std::string& ip,
                      std::chrono::steady_clock::time_point now) const;
  void udpLoop();
  std::size_t budgetOf(const std::string& ip, std::chrono::steady_clock::time_point now);
  bool budgetFull(const LiveBudget& b, std::chrono::steady_clock::time_point now) const;
  void handleDatagram(const unsigned char* data, std::size_t size, const void* from, unsigned fromLen);

  Options options_;
  std::vector<DataServerAccount> accounts_;
  LandMask land_;
  std::filesystem::path landFile_;
  std::optional<LaneNetwork> rivers_;  // the inland craft's fairways, with the land mask
  std::unique_ptr<Simulation> sim_;
  std::mutex simMutex_;  // the fleet is shared by the HTTP handlers and the UDP thread
  std::unique_ptr<BoundedHttpServer> http_;
  std::map<int, InfoHandler> kinds_;
  std::thread httpThread_;
  std::thread udpThread_;
  int udpFd_ = -1;
  int httpPort_ = 0;
  int udpPort_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::string error_;
  // Subscribers, live authorisations and the datagram counter: UDP thread, HTTP handlers, callers of pumpLive.
  mutable std::mutex subsMutex_;
  mutable std::condition_variable subsChanged_;
  std::map<std::string, Subscriber> subscribers_;
  std::map<std::string, std::chrono::steady_clock::time_point> liveAuthorised_;  // "ip|user" -> last keyed request
  std::map<std::string, LiveBudget> liveBudgets_;  // by address
  std::size_t udpHandled_ = 0;
  std::atomic<std::size_t> snapshotRequests_{0};
  std::atomic<std::size_t> infoRequests_{0};
};

// Runs every module of the server (route sets and information-script kinds); defined in modules.cpp.
void RegisterServerModules(DataServer& server);

}  // namespace tdw
