#include "platform/serialport/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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
}  // namespace

std::unique_ptr<PtyBridge> PtyBridge::Open(double bitsPerSecond, uint8_t lcr) {
  int master = -1, slave = -1;
  char name[256] = {};
  termios t{};
  SetRawLine(t, bitsPerSecond, lcr);
  if (openpty(&master, &slave, name, &t, nullptr) != 0) return nullptr;
  SetFlags(master);
  SetFlags(slave);
  return std::unique_ptr<PtyBridge>(new PtyBridge(master, slave, name));
}

PtyBridge::~PtyBridge() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyBridge::AddPollFds(PollSet& polls, uint64_t now, uint64_t charMicros,
                           bool toProgramPending) {
  readIndex_ = -1;
  if (HungUp()) return;
  if (fromProgram_.Allowed(now, charMicros, 1) > 0) readIndex_ = polls.Add(master_, POLLIN);
  if (toProgramPending && toProgram_.Allowed(now, charMicros, 1) > 0) polls.Add(master_, POLLOUT);
}

void PtyBridge::Read(const PollSet& polls, uint64_t now, uint64_t charMicros, std::string& to,
                     size_t limit) {
  if (readIndex_ < 0 || !(polls.Revents(readIndex_) & POLLIN)) return;
  while (to.size() < limit) {
    size_t want = fromProgram_.Allowed(now, charMicros, std::min(kChunk, limit - to.size()));
    if (want == 0) return;
    char buffer[kChunk];
    ssize_t n = read(master_, buffer, want);
    if (n <= 0) return;
    to.append(buffer, static_cast<size_t>(n));
    fromProgram_.Spend(now, charMicros, static_cast<size_t>(n));
  }
}

void PtyBridge::Write(uint64_t now, uint64_t charMicros, std::string& from) {
  while (!from.empty() && !HungUp()) {
    size_t want = toProgram_.Allowed(now, charMicros, std::min(kChunk, from.size()));
    if (want == 0) return;
    ssize_t n = write(master_, from.data(), want);
    if (n <= 0) return;
    from.erase(0, static_cast<size_t>(n));
    toProgram_.Spend(now, charMicros, static_cast<size_t>(n));
  }
}

uint64_t PtyBridge::NextTimer(uint64_t now, uint64_t charMicros, bool toProgramPending) const {
  if (charMicros == 0 || HungUp()) return kNoTimer;
  uint64_t next = kNoTimer;
  if (fromProgram_.Next() > now) next = fromProgram_.Next();
  if (toProgramPending && toProgram_.Next() > now) next = std::min(next, toProgram_.Next());
  return next;
}

std::string PtyBridge::Finish(std::string& to) {
  char buffer[kChunk];
  ssize_t n;
  while (!HungUp() && (n = read(master_, buffer, sizeof buffer)) > 0)
    to.append(buffer, static_cast<size_t>(n));
  std::string unread;
  pollfd fd{slave_, POLLIN, 0};
  while (!HungUp() && poll(&fd, 1, kSettleMillis) > 0 && (fd.revents & POLLIN)) {
    n = read(slave_, buffer, sizeof buffer);
    if (n <= 0) break;
    unread.append(buffer, static_cast<size_t>(n));
  }
  return unread;
}

void PtyBridge::HangUp() {
  if (HungUp()) return;
  close(master_);
  master_ = -1;
}

size_t PtyBridge::Unread() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}
