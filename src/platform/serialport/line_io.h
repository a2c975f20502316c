// What one read(), recv() or send() on a non-blocking descriptor came to, as
// a line sees it: the bytes moved (more than 0); 0 when none moved now (the
// call would block, or a signal came first: the next step tries again); or
// kPeerGone when the other end has gone (any other error, and for a read the
// end of the stream).
#pragma once
#include <sys/types.h>

constexpr ssize_t kPeerGone = -1;

// The result of a read or recv.
ssize_t ReadOutcome(ssize_t result);
// The result of a write or send.
ssize_t WriteOutcome(ssize_t result);
