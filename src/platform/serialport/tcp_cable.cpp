/*
 * Carries bytes between a port's queues and a TCP socket, holding them in toNet_ and toDte_ on the
 * way. Each Step looks at DTR first, then the dialer, then moves bytes, so a connection made in a
 * step can carry data at once. AddPollFds and NextTimer tell the waiting loop what should bring
 * the next Step.
 */
#include "platform/serialport/tcp_cable.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/serialport/line_io.h"
#include "platform/trace.h"

namespace {
constexpr uint64_t kRetryMicros = 2000000;
constexpr size_t kNetHigh = 65536;
constexpr size_t kReadChunk = 4096;
}  // namespace

TcpCable::~TcpCable() {
  Disconnect();
}

void TcpCable::Disconnect() {
  if (fd_ >= 0) Trace("tcp cable: ", host_, " port ", port_, " disconnected");
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  toNet_.clear();
}

void TcpCable::AddPollFds(PollSet& polls) {
  dialer_.AddPollFds(polls);
  fdIndex_ = -1;
  if (fd_ < 0) return;
  short events = toNet_.empty() ? 0 : POLLOUT;
  // With a chunk already waiting for room, POLLIN would end each wait at once.
  if (toDte_.size() < kReadChunk) events |= POLLIN;
  fdIndex_ = polls.Add(fd_, events);
}

void TcpCable::Step(BackendStep& step) {
  uint64_t now = step.now;
  if (step.lines.dtrDropped || !step.lines.dtr) {
    dialer_.Cancel();
    Disconnect();
    upOnce_ = retrying_ = false;
  }
  // After a peer hangs up, upOnce_ blocks redialling until DTR drops.
  if (step.lines.dtr && fd_ < 0 && !upOnce_ && !dialer_.Pending() && now >= retryAt_) {
    Trace("tcp cable: connecting to ", host_, " port ", port_);
    dialer_.Start(host_, port_);
    retrying_ = false;
  }
  dialer_.Step(*step.polls);
  if (dialer_.GetState() == TcpDialer::State::kConnected) {
    fd_ = dialer_.TakeSocket();
    upOnce_ = true;
    Trace("tcp cable: connected to ", host_, " port ", port_);
  } else if (!dialer_.Pending() && dialer_.GetState() != TcpDialer::State::kIdle) {
    Trace("tcp cable: ", host_, " port ", port_, " did not answer; again in ",
          kRetryMicros / 1000000, " s");
    dialer_.Cancel();
    retryAt_ = now + kRetryMicros;
    retrying_ = true;
  }

  std::string& from = *step.fromDte;
  if (fd_ < 0) {
    from.clear();  // nobody on the other end of the cable
  } else {
    // What exceeds the cap stays in the caller's queue: with 65000 bytes held, 536 more are taken.
    size_t n = std::min(from.size(), kNetHigh - std::min(kNetHigh, toNet_.size()));
    toNet_.append(from, 0, n);
    from.erase(0, n);
  }
  if (fd_ >= 0 && !toNet_.empty()) {
    ssize_t n = WriteOutcome(send(fd_, toNet_.data(), toNet_.size(), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (n == kPeerGone)
      Disconnect();
    else
      toNet_.erase(0, static_cast<size_t>(n));
  }
  while (fd_ >= 0 && toDte_.size() < kReadChunk) {
    char buffer[kReadChunk];
    ssize_t n = ReadOutcome(recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT));
    // toDte_ survives the disconnect, so the peer's last bytes still reach the terminal.
    if (n == kPeerGone) Disconnect();
    if (n <= 0) break;
    toDte_.append(buffer, static_cast<size_t>(n));
  }
  size_t n = std::min(step.room, toDte_.size());
  step.toDte->append(toDte_, 0, n);
  toDte_.erase(0, n);
  step.wantsRoom = !toDte_.empty();
}

uint64_t TcpCable::NextTimer() const {
  return retrying_ ? retryAt_ : kNoTimer;
}

LineInputs TcpCable::Inputs() const {
  bool up = fd_ >= 0;
  // CTS, DSR, RI, DCD: CTS stays on even without a connection, and Step discards what is sent
  // then.
  return {true, up, false, up};
}
