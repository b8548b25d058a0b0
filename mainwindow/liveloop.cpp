#include "mainwindow/liveloop.h"

#include "core/globals.h"
#include "core/protocols.h"
#include "core/vessels.h"
#include "core/wire.h"
#include "mainwindow/mainstate.h"
#include "platform/hub.h"
#include "platform/udpclient.h"

namespace tdw {

using namespace std::chrono_literals;

namespace {
// How long one receive waits for a datagram, and how long the worker idles while live positions are off.
constexpr int kReceiveWaitMs = 50;
constexpr auto kIdleWait = 50ms;
}  // namespace

LiveLoop::LiveLoop(MessageHub& hub, UdpClient& udp) : hub_(hub), udp_(udp) {}

LiveLoop::~LiveLoop() { stop(); }

bool LiveLoop::waitFor(std::chrono::milliseconds time) {
  return WorkerThread::waitFor(time, [this] { return !outbox_.empty(); });
}

void LiveLoop::send(std::vector<std::uint8_t> datagram) {
  if (!running()) {
    udp_.send(datagram.data(), datagram.size());
    return;
  }
  {
    std::lock_guard lock(mutex());
    outbox_.push_back(std::move(datagram));
  }
  wake();
}

void LiveLoop::sendQueued() {
  for (;;) {
    std::vector<std::uint8_t> datagram;
    {
      std::lock_guard lock(mutex());
      if (outbox_.empty()) return;
      datagram = std::move(outbox_.front());
      outbox_.pop_front();
    }
    udp_.send(datagram.data(), datagram.size());
  }
}

void LiveLoop::run() {
  udp_.setHost(params.serverHost.get().toStdString());
  while (!stopped()) {
    sendQueued();
    if (liveOn) {
      receiveOne();
    } else {
      waitFor(kIdleWait);
    }
    fetchThumbnail();
  }
  sendQueued();  // a stop datagram queued by the close still goes out
}

void LiveLoop::receiveOne() {
  std::uint8_t buffer[wire::UdpReceiveBufferSize];
  ++receives_;
  const int n = udp_.receive(buffer, sizeof buffer, kReceiveWaitMs);
  if (n < 0) {
    // No socket or a refused peer: the receive failed without waiting.
    waitFor(kErrorWait);
    return;
  }
  if (n == 0 || downloadBusy) return;
  CVessel record;
  if (DecodeUdpPosition(buffer, static_cast<std::size_t>(n), record)) {
    // The store belongs to the UI thread: the position travels by value and is merged there.
    hub_.post(ncVesselMoved, -1, record);
  }
}

void LiveLoop::fetchThumbnail() {
  // Taken (and cleared) before the request, so a selection made while it runs asks again.
  const TThumbPair request = TakeThumbnailRequest();
  const std::int32_t imo = request.thumbImo, mmsi = request.thumbMmsi;
  if (imo < 0 && mmsi < 0) return;
  TThumbnailReply reply;
  reply.imo = imo;
  reply.mmsi = mmsi;
  reply.picture = FetchVesselThumbnail(imo, mmsi);
  const bool photo = !reply.picture.isNull();
  hub_.send(ncThumbnail, photo ? 1 : 0, std::move(reply));
}

}  // namespace tdw
