#include "mainwindow/pollloop.h"

#include "core/globals.h"
#include "core/protocols.h"
#include "core/snapshot.h"
#include "core/vessels.h"
#include "core/webupdater.h"
#include "mainwindow/mainstate.h"
#include "platform/guarded.h"
#include "platform/hub.h"
#include "platform/memorystream.h"
#include "platform/udpclient.h"

#include <random>

namespace tdw {

using namespace std::chrono_literals;

namespace {

int random04() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 4)(gen);
}

// How often the worker looks again at a flag another thread clears without waking it.
constexpr auto kFlagCheck = 20ms;

}  // namespace

PollLoop::PollLoop(MessageHub& hub, CVessels& store, UdpClient& udp, std::function<void()> afterPoll)
    : hub_(hub), store_(store), udp_(udp), afterPoll_(std::move(afterPoll)) {}

PollLoop::~PollLoop() { stop(); }

void PollLoop::run() {
  MemoryStream stream;  // kept between polls: a snapshot is large
  while (!stopped()) {
    while (downloadBusy && waitFor(kFlagCheck)) {
    }
    // Countdown: one code 5 a second, N-1 down to 0, then the poll.
    for (;;) {
      const std::int32_t left = secondsToUpdate.fetch_sub(1) - 1;
      if (left < 0 || stopped()) break;
      while (filterDialogOpen && waitFor(kFlagCheck)) {
      }
      hub_.post(ncCountdownPosition, left);
      if (!waitFor(1000ms)) break;
    }
    if (stopped() || !pollOnce(stream)) break;
  }
}

bool PollLoop::pollOnce(MemoryStream& stream) {
  if (FullSnapshotDue(params.lastUpdate, params.feedRate, firstUpdateTime)) {
    firstUpdateTime = 0;
    params.lastUpdate = 0;
  }
  if (!hub_.send(ncDownloadBusy, 0)) return false;  // no window to deliver to: the loop ends
  const QString polled = params.serverHost.get();
  if (FetchSnapshot(stream)) {
    store_.LoadSnapshot(stream);
    if (firstUpdateTime < 1) firstUpdateTime = static_cast<std::int32_t>(params.lastUpdate.load());
    secondsToUpdate = NextPollDelay(params.refreshInterval, params.feedRate, random04());
    hub_.post(ncCountdownLength, secondsToUpdate);
    hub_.send(ncPlaceVessels, 0);
    hub_.post(ncRefreshMyShips, 0);
    if (!serverMessage.isEmpty()) hub_.post(ncServerMessage, 0);
    if (polled != keyShownTo_) {
      keyShownTo_ = polled;
      if (liveOn) hub_.post(ncLiveOn, 1);  // as for a new server: subscribe again, the view may be the same
    }
    // One check of the launcher's files per good poll, until one check has completed.
    if (!launcherUpdateChecked && !stopped()) {
      // A check that throws counts as done: it is not tried again at every poll.
      if (!tdw::swallowed("poll: the launcher's update check", [] { CheckLauncherFiles(); }))
        launcherUpdateChecked = true;
    }
  } else {
    hub_.send(ncServerError, 0);
    const QString host = params.serverHost.get();
    const QString next = host == params.aisServer1.get() ? params.aisServer2.get() : params.aisServer1.get();
    params.serverHost = next;
    udp_.setHost(next.toStdString());
    if (liveOn) hub_.post(ncLiveOn, 1);  // value 1: the server changed, subscribe again
    secondsToUpdate = random04() + params.retryWait;
    hub_.post(ncCountdownLength, secondsToUpdate);
    firstUpdateTime = 0;
  }
  hub_.send(ncDownloadIdle, 0);
  ApplyPendingSnapshotRequest();
  if (afterPoll_) afterPoll_();
  return true;
}

}  // namespace tdw
