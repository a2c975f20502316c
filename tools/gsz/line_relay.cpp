#include "line_relay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
constexpr size_t kChunk = 65536;
// What either side may have waiting before reading from the other stops.
constexpr size_t kLimit = 4 * kChunk;

void NonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
bool Retry(ssize_t n) {
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}
}  // namespace

LineRelay::LineRelay(int port, int program) : port_(port), program_(program) {
  NonBlocking(port);
  NonBlocking(program);
}

void LineRelay::AddPollFds(std::vector<pollfd>& fds) const {
  short port = 0, program = 0;
  if (!portGone_) {
    if (toProgram_.size() < kLimit && !programGone_) port |= POLLIN;
    if (!toPort_.empty()) port |= POLLOUT;
  }
  if (!programGone_) {
    if (toPort_.size() < kLimit) program |= POLLIN;
    if (!toProgram_.empty()) program |= POLLOUT;
  }
  // A port asked for nothing still reports its hang-up.
  fds.push_back({portGone_ ? -1 : port_, port, 0});
  fds.push_back({programGone_ ? -1 : program_, program, 0});
}

// One read a wake: a pseudo-terminal gives a few kilobytes at a time, and a
// second read would mostly find nothing.
void LineRelay::ReadInto(int fd, std::string& buffer, bool& gone, long long* count) {
  if (buffer.size() >= kLimit) return;
  char chunk[kChunk];
  ssize_t n = read(fd, chunk, std::min(sizeof chunk, kLimit - buffer.size()));
  if (Retry(n)) return;
  if (n <= 0) {  // end of file, or EIO from a pseudo-terminal that hung up
    gone = true;
    return;
  }
  buffer.append(chunk, static_cast<size_t>(n));
  if (count) *count += n;
}

void LineRelay::WriteFrom(int fd, std::string& buffer, bool& gone) {
  while (!buffer.empty()) {
    // A socket whose reader has gone must not raise SIGPIPE.
    ssize_t n = fd == program_ ? send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL)
                               : write(fd, buffer.data(), buffer.size());
    if (Retry(n)) return;
    if (n <= 0) {
      gone = true;
      buffer.clear();
      return;
    }
    buffer.erase(0, static_cast<size_t>(n));
  }
}

void LineRelay::Step(const std::vector<pollfd>& fds, size_t first) {
  short port = fds[first].revents, program = fds[first + 1].revents;
  if (!portGone_ && (port & (POLLIN | POLLHUP | POLLERR)))
    ReadInto(port_, toProgram_, portGone_, &fromPort_);
  if (!programGone_ && (program & (POLLIN | POLLHUP | POLLERR)))
    ReadInto(program_, toPort_, programGone_, nullptr);
  if (!portGone_) WriteFrom(port_, toPort_, portGone_);
  if (!programGone_) WriteFrom(program_, toProgram_, programGone_);
  // lrzsz reads the end of its input once the line is gone.
  if (portGone_ && toProgram_.empty() && !programGone_ && !inputEnded_) {
    shutdown(program_, SHUT_WR);
    inputEnded_ = true;
  }
}
