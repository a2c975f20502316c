#include "platform/serialport/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/serialport/termios_line.h"
#include "platform/trace.h"

namespace {
constexpr size_t kChunk = 65536;
// After the program ends, bytes still on their way through the
// pseudo-terminal get this long to arrive.
constexpr int kSettleMillis = 20;

void SetFlags(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// What a descriptor holds now. A socket is read without waiting whatever
// its flags (the program shares them); the master is non-blocking anyway.
void ReadAvailable(int fd, bool socket, std::string& to) {
  char buffer[kChunk];
  ssize_t n;
  while ((n = socket ? recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)
                     : read(fd, buffer, sizeof buffer)) > 0)
    to.append(buffer, static_cast<size_t>(n));
}

// What the pseudo-terminal's slave holds, waiting up to settleMillis for
// bytes still on their way.
void DrainSlave(int slave, std::string& to, int settleMillis) {
  char buffer[kChunk];
  pollfd fd{slave, POLLIN, 0};
  while (poll(&fd, 1, settleMillis) > 0 && (fd.revents & POLLIN)) {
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
  // The program's ends stay open across exec and keep the flags it sets;
  // only ours are non-blocking.
  int socket[2], control[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, socket) != 0) {
    close(master);
    close(slave);
    return nullptr;
  }
  if (pipe(control) != 0) {
    close(master);
    close(slave);
    close(socket[0]);
    close(socket[1]);
    return nullptr;
  }
  SetFlags(socket[0]);
  SetFlags(control[0]);
  return std::unique_ptr<PtyBridge>(new PtyBridge(master, slave, name, socket, control));
}

PtyBridge::~PtyBridge() {
  for (int fd : {master_, slave_, ours_, theirs_, controlOurs_, controlTheirs_})
    if (fd >= 0) close(fd);
}

void PtyBridge::AddPollFds(PollSet& polls, uint64_t now, uint64_t charMicros,
                           bool toProgramPending) {
  readIndex_ = controlIndex_ = -1;
  if (HungUp()) return;
  controlIndex_ = polls.Add(controlOurs_, POLLIN);
  if (fromProgram_.Allowed(now, charMicros, 1) > 0) readIndex_ = polls.Add(Line(), POLLIN);
  bool toProgram = toProgramPending || !pending_.empty();
  if (toProgram && toProgram_.Allowed(now, charMicros, 1) > 0) polls.Add(Line(), POLLOUT);
}

// Claims and releases from the program: the line changes sides, and what
// was on its way to the program on the old side goes out first on the new.
// What the program wrote on the socket before its release is read first.
void PtyBridge::FollowControl(std::string& to) {
  char words[64];
  ssize_t n = read(controlOurs_, words, sizeof words);
  for (ssize_t i = 0; i < n; ++i) {
    std::string held;
    if (words[i] == kClaim && !claimed_) {
      Trace("pty bridge: the program takes the line on the socket");
      DrainSlave(slave_, held, SettleMillis());
      claimed_ = true;
    } else if (words[i] == kRelease && claimed_) {
      Trace("pty bridge: the program gives the line back to ", Path());
      ReadAvailable(ours_, true, to);
      ReadAvailable(theirs_, true, held);
      claimed_ = false;
    }
    pending_.insert(0, held);
  }
}

void PtyBridge::Read(const PollSet& polls, uint64_t now, uint64_t charMicros, std::string& to,
                     size_t limit) {
  bool sideChanged = false;
  if (controlIndex_ >= 0 && (polls.Revents(controlIndex_) & POLLIN)) {
    int before = Line();
    FollowControl(to);
    sideChanged = Line() != before;  // the new side was not polled: it is tried
  }
  if (!sideChanged && (readIndex_ < 0 || !(polls.Revents(readIndex_) & POLLIN))) return;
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
    if (!claimed_) slaveSettled_ = false;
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

// Bytes written to the master take a moment to reach the slave; with none
// written since the slave was last drained, there is nothing to wait for
// (a program that had the line on the socket all along).
int PtyBridge::SettleMillis() {
  int wait = slaveSettled_ ? 0 : kSettleMillis;
  slaveSettled_ = true;
  return wait;
}

std::string PtyBridge::Finish(std::string& to) {
  if (HungUp()) return "";
  ReadAvailable(Line(), claimed_, to);
  // The program's ends are ours too: what it left unread is still there.
  std::string unread;
  if (claimed_)
    ReadAvailable(theirs_, true, unread);
  else
    DrainSlave(slave_, unread, SettleMillis());
  return unread + pending_;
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
