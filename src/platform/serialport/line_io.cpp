/*
 * Turns read and write results into a count, 0 for later, or kPeerGone, which includes a read's
 * end of file.
 */
#include "platform/serialport/line_io.h"

#include <cerrno>

namespace {
bool TryAgainLater() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
}  // namespace

ssize_t ReadOutcome(ssize_t result) {
  if (result > 0) return result;
  return result < 0 && TryAgainLater() ? 0 : kPeerGone;
}

ssize_t WriteOutcome(ssize_t result) {
  if (result >= 0) return result;
  return TryAgainLater() ? 0 : kPeerGone;
}
