#include "platform/serialport/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/serialport/termios_line.h"

namespace {
constexpr size_t kChunk = 65536;
// After the program ends, bytes still on their way through the
// pseudo-terminal get this long to arrive.
constexpr int kSettleMillis = 20;

void SetFlags(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// What the pseudo-terminal's slave holds, waiting up to kSettleMillis for
// bytes still on their way.
void DrainSlave(int slave, std::string& to) {
  char buffer[kChunk];
  pollfd fd{slave, POLLIN, 0};
  while (poll(&fd, 1, kSettleMillis) > 0 && (fd.revents & POLLIN)) {
    ssize_t n = read(slave, buffer, sizeof buffer);
    if (n <= 0) break;
    to.append(buffer, static_cast<size_t>(n));
  }
}
}  // namespace

std::unique_ptr<PtyBridge> PtyBridge::Open(double bitsPerSecond, uint8_t lcr) {
  int master = -1, slave = -1;
  char name[256] = {};
  termios t{};
  SetRawLine(t, bitsPerSecond, lcr);
  if (openpty(&master, &slave, name, &t, nullptr) != 0) return nullptr;
  SetFlags(master);
  SetFlags(slave);
  // The program's end stays open across exec; the program sets its own
  // flags, so only ours is non-blocking.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    close(master);
    close(slave);
    return nullptr;
  }
  SetFlags(pair[0]);
  return std::unique_ptr<PtyBridge>(new PtyBridge(master, slave, name, pair[0], pair[1]));
}

PtyBridge::~PtyBridge() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  close(ours_);
  close(theirs_);
}

void PtyBridge::AddPollFds(PollSet& polls, uint64_t now, uint64_t charMicros,
                           bool toProgramPending) {
  readIndex_ = claimIndex_ = -1;
  if (HungUp()) return;
  if (!claimed_) claimIndex_ = polls.Add(ours_, POLLIN);
  if (fromProgram_.Allowed(now, charMicros, 1) > 0) readIndex_ = polls.Add(Line(), POLLIN);
  bool toProgram = toProgramPending || !pending_.empty();
  if (toProgram && toProgram_.Allowed(now, charMicros, 1) > 0) polls.Add(Line(), POLLOUT);
}

// The claim byte came: what the pseudo-terminal held for the program goes
// to the socket first.
void PtyBridge::TakeClaim() {
  char claim = 0;
  if (read(ours_, &claim, 1) != 1) return;
  claimed_ = true;
  DrainSlave(slave_, pending_);
}

void PtyBridge::Read(const PollSet& polls, uint64_t now, uint64_t charMicros, std::string& to,
                     size_t limit) {
  if (claimIndex_ >= 0 && (polls.Revents(claimIndex_) & POLLIN)) {
    TakeClaim();
    // The socket was polled as the claim's: its data is read at once.
    if (claimed_) readIndex_ = claimIndex_;
  }
  if (readIndex_ < 0 || !(polls.Revents(readIndex_) & POLLIN)) return;
  while (to.size() < limit) {
    size_t want = fromProgram_.Allowed(now, charMicros, std::min(kChunk, limit - to.size()));
    if (want == 0) return;
    char buffer[kChunk];
    ssize_t n = read(Line(), buffer, want);
    if (n <= 0) return;
    to.append(buffer, static_cast<size_t>(n));
    fromProgram_.Spend(now, charMicros, static_cast<size_t>(n));
  }
}

void PtyBridge::Write(uint64_t now, uint64_t charMicros, std::string& from) {
  while (!HungUp()) {
    std::string& source = pending_.empty() ? from : pending_;
    if (source.empty()) return;
    size_t want = toProgram_.Allowed(now, charMicros, std::min(kChunk, source.size()));
    if (want == 0) return;
    // A program that closed its end must not raise SIGPIPE here.
    ssize_t n = claimed_ ? send(ours_, source.data(), want, MSG_NOSIGNAL)
                         : write(master_, source.data(), want);
    if (n <= 0) return;
    source.erase(0, static_cast<size_t>(n));
    toProgram_.Spend(now, charMicros, static_cast<size_t>(n));
  }
}

uint64_t PtyBridge::NextTimer(uint64_t now, uint64_t charMicros, bool toProgramPending) const {
  if (charMicros == 0 || HungUp()) return kNoTimer;
  uint64_t next = kNoTimer;
  if (fromProgram_.Next() > now) next = fromProgram_.Next();
  bool toProgram = toProgramPending || !pending_.empty();
  if (toProgram && toProgram_.Next() > now) next = std::min(next, toProgram_.Next());
  return next;
}

std::string PtyBridge::Finish(std::string& to) {
  if (HungUp()) return "";
  char buffer[kChunk];
  ssize_t n;
  while ((n = read(Line(), buffer, sizeof buffer)) > 0) to.append(buffer, static_cast<size_t>(n));
  std::string unread;
  if (claimed_) {
    // The program's end is ours too: what it left unread is still there.
    fcntl(theirs_, F_SETFL, fcntl(theirs_, F_GETFL) | O_NONBLOCK);
    while ((n = read(theirs_, buffer, sizeof buffer)) > 0)
      unread.append(buffer, static_cast<size_t>(n));
    unread += pending_;
    pending_.clear();
  } else {
    DrainSlave(slave_, unread);
  }
  return unread;
}

void PtyBridge::HangUp() {
  if (HungUp()) return;
  close(master_);
  master_ = -1;
  // The program reads the end of the line and cannot write any more.
  shutdown(ours_, SHUT_RDWR);
  pending_.clear();
}

size_t PtyBridge::Unread() const {
  int n = 0;
  if (ioctl(claimed_ ? theirs_ : slave_, FIONREAD, &n) != 0 || n < 0) n = 0;
  return static_cast<size_t>(n) + pending_.size();
}
