/*
 * Checks how ReadOutcome and WriteOutcome turn a socket call's result and errno into a byte count,
 * 0 for nothing now, or kPeerGone. Most cases use a real socket pair; the last sets errno by hand.
 */
#include "platform/serialport/line_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
// A connected pair of non-blocking stream sockets: ours and the peer's.
class LineIoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd_), 0); }
  void TearDown() override {
    for (int fd : fd_)
      if (fd >= 0) close(fd);
  }
  // The -1 keeps TearDown from closing the same number twice.
  void PeerGoes() {
    close(fd_[1]);
    fd_[1] = -1;
  }
  ssize_t Read() {
    char buffer[16];
    return ReadOutcome(recv(fd_[0], buffer, sizeof buffer, MSG_DONTWAIT));
  }
  ssize_t Send(const char* bytes, size_t size) {
    return WriteOutcome(send(fd_[0], bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT));
  }
  int fd_[2] = {-1, -1};
};
}  // namespace

TEST_F(LineIoTest, ReadsBytesThenNothingNowThenTheEndAsThePeerGone) {
  ASSERT_EQ(write(fd_[1], "abc", 3), 3);
  EXPECT_EQ(Read(), 3);
  // recv itself gives -1 here and 0 at the end of the stream, so ReadOutcome has to tell them
  // apart.
  EXPECT_EQ(Read(), 0) << "nothing now is no end";
  PeerGoes();
  EXPECT_EQ(Read(), kPeerGone);
}

TEST_F(LineIoTest, SendsUntilFullThenNothingNowThenThePeerGone) {
  EXPECT_EQ(Send("abc", 3), 3);
  char block[4096] = {};
  ssize_t n = 0;
  // Nobody reads, so the buffer fills; the bound only stops an endless loop.
  for (int i = 0; i < 10000 && (n = Send(block, sizeof block)) > 0; ++i) {
  }
  EXPECT_EQ(n, 0) << "a full socket is not a lost one";
  PeerGoes();
  EXPECT_EQ(Send("x", 1), kPeerGone);
}

TEST(LineIoOutcome, AnInterruptedCallIsTriedAgainLater) {
  errno = EINTR;
  EXPECT_EQ(ReadOutcome(-1), 0);
  EXPECT_EQ(WriteOutcome(-1), 0);
  errno = ECONNRESET;
  EXPECT_EQ(ReadOutcome(-1), kPeerGone);
  EXPECT_EQ(WriteOutcome(-1), kPeerGone);
}
