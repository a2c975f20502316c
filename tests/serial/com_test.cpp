/*
 * Exercises the COM driver on a headless machine and judges it from outside: by UART and
 * interrupt-mask registers read through ports, by the interrupt vector, and by the bytes that
 * cross the line. Time there is virtual, so a test must let it run before it looks for bytes.
 * Driver state and the allocator's log are process-wide, so the fixture resets them around each
 * test.
 */
#include "serial/com.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "support/headless_fixture.h"

namespace {
constexpr uint16_t kCom1 = 0x3F8;
constexpr int kIer = 1, kLcr = 3, kMcr = 4;

uint8_t Reg(int reg) {
  return InPortByte(static_cast<uint16_t>(kCom1 + reg));
}
void SetReg(int reg, uint8_t value) {
  OutPortByte(static_cast<uint16_t>(kCom1 + reg), value);
}

// While LCR bit 7 (DLAB) is set, offsets 0 and 1 hold the divisor's low and high bytes instead of
// data and IER. The old LCR goes back afterwards, or later reads of kIer would see the divisor.
uint16_t Divisor() {
  uint8_t lcr = Reg(kLcr);
  SetReg(kLcr, lcr | 0x80);
  uint16_t divisor = static_cast<uint16_t>(Reg(0) | Reg(1) << 8);
  SetReg(kLcr, lcr);
  return divisor;
}

// Buffers come from here; the test can make a request fail.
std::vector<size_t> g_requests;
// Counts requests from 1; -1 matches none.
int g_failAt = -1;
uint8_t* CountingAllocator(size_t bytes) {
  // Logged before the failure check, so a refused request is counted and its size kept.
  g_requests.push_back(bytes);
  if (static_cast<int>(g_requests.size()) == g_failAt) return nullptr;
  return new uint8_t[bytes];
}

class ComTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_requests.clear();
    g_failAt = -1;
  }
  void TearDown() override {
    // Must come before the base class stops the machine.
    ComReset();
    HeadlessTest::TearDown();
  }
  // Lets the line run (bytes cross at 9600 bits/s, about a millisecond each).
  static void Wait(double seconds) { HeadlessAdvanceSeconds(seconds); }
  // Allows 0.2 s, enough for about 200 bytes, and removes what it returns, so a second call shows
  // only newer bytes.
  static std::string Sent() {
    Wait(0.2);
    return HeadlessComTake(1);
  }
  // An empty string means nothing is left; a received NUL is a string of length one and does not
  // end the loop.
  static std::string ReadAll() {
    std::string bytes;
    for (std::string b = ComRead(); !b.empty(); b = ComRead()) bytes += b;
    return bytes;
  }
};
}  // namespace

TEST_F(ComTest, OpenResultCodes) {
  for (int16_t port : {0, 5, -1, 300}) EXPECT_EQ(ComOpen(port, 4000, 512), kComNoPort) << port;
  EXPECT_EQ(ComOpen(2, 4000, 512), kComNoPort) << "no UART behind COM2";
  EXPECT_EQ(ComOpen(1, 4000, 512), kComOpened);
  uint8_t ier = Reg(kIer), mcr = Reg(kMcr), mask = InPortByte(0x21);
  EXPECT_EQ(ComOpen(1, 100, 100), kComAlreadyOpen);
  // One open port blocks the others too, and the refused call must leave COM1's registers alone.
  EXPECT_EQ(ComOpen(3, 100, 100), kComAlreadyOpen);
  EXPECT_EQ(Reg(kIer), ier);
  EXPECT_EQ(Reg(kMcr), mcr);
  EXPECT_EQ(InPortByte(0x21), mask);
  ComWriteLine("still open");
  EXPECT_EQ(Sent(), "still open\r\n");
}

TEST_F(ComTest, BuffersThatCannotBeHadGiveThree) {
  ComSetBufferAllocator(CountingAllocator);
  FarAddress vector = DosGetVector(0x0C);
  uint8_t mask = InPortByte(0x21);
  SetReg(kIer, 0x08);  // another program's modem-status interrupt
  // Round 1 refuses the first buffer, round 2 the second, when one is already held. Clearing the
  // log restarts the count, so the last round leaves both sizes: 4000 / 16 + 1 = 251 paragraphs,
  // 4016 bytes, and 512 gives 33, 528 bytes.
  for (int failAt : {1, 2}) {
    g_requests.clear();
    g_failAt = failAt;
    EXPECT_EQ(ComOpen(1, 4000, 512), kComNoMemory);
    EXPECT_EQ(DosGetVector(0x0C), vector);
    EXPECT_EQ(InPortByte(0x21), mask);
    EXPECT_EQ(Reg(kIer), 0x08) << "the UART's interrupts as they were";
    ComWriteLine("x");  // the driver stays closed
    EXPECT_EQ(Sent(), "");
  }
  // DOS paragraphs: size / 16 + 1 of 16 bytes each.
  EXPECT_EQ(g_requests, (std::vector<size_t>{4016, 528}));
  g_failAt = -1;
  EXPECT_EQ(ComOpen(1, 4000, 512), kComOpened);
}

TEST_F(ComTest, OpenTakesTheLineAndCloseGivesItBack) {
  SetReg(kIer, 0x08);
  SetReg(kMcr, 0x02);
  uint8_t mask = InPortByte(0x21);
  ASSERT_TRUE(mask & 0x10) << "IRQ 4 starts masked";
  FarAddress before = DosGetVector(0x0C);

  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  EXPECT_EQ(Reg(kIer), 0x01);
  // DTR (1), RTS (2) and OUT2 (8); on a PC, OUT2 lets the UART's interrupt reach the controller.
  EXPECT_EQ(Reg(kMcr), 0x0B);
  EXPECT_EQ(InPortByte(0x21), mask & ~0x10);
  EXPECT_EQ(DosGetVector(0x0C), HandlerAddress(ComInterrupt));

  // Flips IRQ 0's mask bit while the port is open. The close may restore only bit 4; writing back
  // the whole saved mask would undo this change.
  OutPortByte(0x21, InPortByte(0x21) ^ 0x01);  // another line changes meanwhile
  ComClose();
  EXPECT_EQ(Reg(kIer), 0x08);
  EXPECT_EQ(Reg(kMcr), 0x03) << "DTR stays on, the rest as found";
  EXPECT_EQ(InPortByte(0x21), (mask | 0x10) ^ 0x01);
  EXPECT_EQ(DosGetVector(0x0C), before);

  // After a close DTR is on if it was on at that moment or before the open. Above it was on at the
  // close; here it is neither, and the last case has it on only before the open.
  SetReg(kMcr, 0x00);
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  ComSetDTR(0);
  ComClose();
  EXPECT_EQ(Reg(kMcr), 0x00) << "DTR dropped and off before the open";

  SetReg(kMcr, 0x01);
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  ComSetDTR(0);
  ComClose();
  EXPECT_EQ(Reg(kMcr), 0x01) << "DTR was on before the open";
}

TEST_F(ComTest, SpeedDivisors) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  SetReg(kLcr, 0x03);
  struct Speed {
    int32_t speed;
    uint16_t divisor;
  };
  // The divisor is 115200 / speed rounded down, so 65535 gives 1. Speed 1 would need 115200, which
  // does not fit in 16 bits, and is among the ignored values below.
  for (Speed s : {Speed{2400, 48}, Speed{9600, 12}, Speed{300, 384}, Speed{2, 57600},
                  Speed{65535, 1}, Speed{19200, 6}}) {
    ComSetSpeed(s.speed);
    EXPECT_EQ(Divisor(), s.divisor) << s.speed;
    EXPECT_EQ(Reg(kLcr), 0x03) << "DLAB cleared again";
  }
  ComSetSpeed(2400);
  for (int32_t ignored : {115200, 65536, 1, 0, -1, -9600}) {
    ComSetSpeed(ignored);
    EXPECT_EQ(Divisor(), 48) << ignored;
  }
}

TEST_F(ComTest, LineControlValues) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  struct Line {
    int16_t parity, data, stop;
    uint8_t lcr;
  };
  SetReg(kLcr, 0xC0);  // break and DLAB are written as 0
  // Data bits less 5 go in bits 0-1, a second stop bit in bit 2, parity in bits 3-5. Parity 2 with
  // 7 data bits is 0x18 | 0x02 = 0x1A.
  for (Line l : {Line{0, 8, 1, 0x03}, Line{2, 7, 1, 0x1A}, Line{4, 8, 2, 0x3F}, Line{1, 8, 1, 0x0B},
                 Line{3, 5, 1, 0x28}, Line{0, 6, 2, 0x05}}) {
    ComSetLine(l.parity, l.data, l.stop);
    EXPECT_EQ(Reg(kLcr), l.lcr) << l.parity << " " << l.data << " " << l.stop;
  }
}

TEST_F(ComTest, WritesGoOutInOrder) {
  ASSERT_EQ(ComOpen(1, 4000, 4), kComOpened);  // a small buffer wraps often
  ComWriteLine("ATA");
  EXPECT_EQ(Sent(), "ATA\r\n");
  ComWriteLine("");
  ComWrite("");
  EXPECT_EQ(Sent(), "") << "an empty text sends nothing, not even the line end";
  std::string text;
  // Covers all 256 byte values, NUL included, then 0 to 43 again. With four bytes of buffer, most
  // leave while ComWrite waits for room.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i));
  ComWrite(text);
  EXPECT_EQ(Sent(), text);
}

TEST_F(ComTest, ReceivedBytesAreReadOneAtATime) {
  ASSERT_EQ(ComOpen(1, 8, 512), kComOpened);
  EXPECT_EQ(ComRead(), "");
  HeadlessComSend(1, "hello");
  Wait(0.1);
  EXPECT_EQ(ComReceiveCount(), 5);
  EXPECT_EQ(ComRead(), "h");
  EXPECT_EQ(ComReceiveCount(), 4);
  EXPECT_EQ(ReadAll(), "ello");
  // Eight bytes fill the ring exactly, starting from where "hello" ended. The explicit length
  // keeps the NUL from cutting the literal short.
  HeadlessComSend(1, std::string("ab\0\xff", 4) + "cdef");  // wraps the ring
  Wait(0.1);
  EXPECT_EQ(ReadAll(), std::string("ab\0\xff", 4) + "cdef");
}

TEST_F(ComTest, FullReceiveBufferDropsWhatArrives) {
  ASSERT_EQ(ComOpen(1, 16, 512), kComOpened);
  std::string burst = "0123456789abcdefghijklmnopqrstuvwxyz";
  HeadlessComSend(1, burst);
  Wait(0.2);
  EXPECT_EQ(ComReceiveCount(), 16);
  HeadlessComSend(1, "more");
  Wait(0.1);
  EXPECT_EQ(ComReceiveCount(), 16);
  EXPECT_EQ(ReadAll(), burst.substr(0, 16));
  // Once emptied, the full buffer must accept bytes again.
  HeadlessComSend(1, "after");
  Wait(0.1);
  EXPECT_EQ(ReadAll(), "after");
}

TEST_F(ComTest, CtsHoldsBytesBackUntilTheNextWrite) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  ComSetFlowControl(0x0100);  // the high byte counts too
  // The first flag is CTS, the third carrier.
  HeadlessComLines(1, false, true, false, false);
  ComWrite("abc");
  EXPECT_EQ(Sent(), "");
  HeadlessComLines(1, true, true, false, false);
  EXPECT_EQ(Sent(), "") << "nothing asks for a transmit interrupt yet";
  ComWrite("d");
  EXPECT_EQ(Sent(), "abcd");
  ComSetFlowControl(0);
  HeadlessComLines(1, false, true, false, false);
  ComWrite("e");
  EXPECT_EQ(Sent(), "e") << "without flow control CTS does not matter";
}

TEST_F(ComTest, FullTransmitBufferWaitsForCts) {
  ASSERT_EQ(ComOpen(1, 4000, 8), kComOpened);
  ComSetFlowControl(1);
  HeadlessComLines(1, false, true, false, false);
  // HeadlessAt takes seconds, HeadlessNow gives microseconds. CTS rises two virtual seconds on,
  // while ComWrite is stuck with 8 of its 20 bytes queued.
  HeadlessAt(HeadlessNow() / 1e6 + 2, [] { HeadlessComLines(1, true, true, false, false); });
  uint64_t start = HeadlessNow();
  std::string text = "twenty bytes of text";
  ComWrite(text);
  double waited = (HeadlessNow() - start) / 1e6;
  EXPECT_GT(waited, 1.9);
  EXPECT_LT(waited, 2.5);
  EXPECT_EQ(Sent(), text);
}

TEST_F(ComTest, TransmitBufferFullForTenSecondsDropsTheRest) {
  ASSERT_EQ(ComOpen(1, 4000, 8), kComOpened);
  ComSetFlowControl(1);
  HeadlessComLines(1, false, true, false, false);
  uint64_t start = HeadlessNow();
  ComWriteLine("twenty bytes of text");
  double waited = (HeadlessNow() - start) / 1e6;
  EXPECT_GT(waited, 9.9);
  // The upper limit also shows that the line end does not wait another ten seconds.
  EXPECT_LT(waited, 10.5);
  HeadlessComLines(1, true, true, false, false);
  ComWrite("!");
  EXPECT_EQ(Sent(), "twenty b!") << "the first eight were queued, the rest and the line end not";
}

TEST_F(ComTest, FlushesDiscardWhatIsQueued) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  ComSetFlowControl(1);
  // CTS off keeps "abc" in the buffer, so the flush has something to discard.
  HeadlessComLines(1, false, true, false, false);
  ComWrite("abc");
  ComFlushTransmit();
  HeadlessComLines(1, true, true, false, false);
  ComWrite("d");
  EXPECT_EQ(Sent(), "d");
  HeadlessComSend(1, "xyz");
  Wait(0.1);
  ComFlushReceive();
  EXPECT_EQ(ComReceiveCount(), 0);
  EXPECT_EQ(ComRead(), "");
}

TEST_F(ComTest, CarrierAndDtr) {
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  EXPECT_EQ(ComCarrier(), 0);
  HeadlessComLines(1, true, true, true, false);
  EXPECT_EQ(ComCarrier(), -1);
  ComSetDTR(0);
  EXPECT_EQ(Reg(kMcr) & 1, 0);
  // Any nonzero value raises DTR, and RTS and OUT2 stay as the open set them.
  ComSetDTR(5);
  EXPECT_EQ(Reg(kMcr) & 1, 1);
  EXPECT_EQ(Reg(kMcr), 0x0B);
}

TEST_F(ComTest, ClosedPortTouchesNoHardware) {
  // Carrier is up, so the 0 from ComCarrier comes from the port being closed, not from the line.
  HeadlessComLines(1, true, true, true, false);
  SetReg(kLcr, 0x03);
  SetReg(kMcr, 0x00);
  uint16_t divisor = Divisor();
  EXPECT_EQ(ComCarrier(), 0);
  EXPECT_EQ(ComRead(), "");
  ComWrite("abc");
  ComWriteLine("abc");
  ComSetSpeed(2400);
  // Would write 0x1A to LCR on an open port, so the 0x03 expected below proves it was ignored.
  ComSetLine(2, 7, 1);
  ComSetDTR(1);
  EXPECT_EQ(Divisor(), divisor);
  EXPECT_EQ(Reg(kLcr), 0x03);
  EXPECT_EQ(Reg(kMcr), 0x00);
  EXPECT_EQ(Reg(kIer), 0x00);
  EXPECT_EQ(Sent(), "");
}

TEST_F(ComTest, StateThatOutlivesThePort) {
  EXPECT_EQ(ComReceiveCount(), 0);
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  HeadlessComSend(1, "left");
  Wait(0.1);
  ComClose();
  EXPECT_EQ(ComReceiveCount(), 4) << "the count of the last open stays";
  EXPECT_EQ(ComRead(), "");
  ComFlushReceive();
  EXPECT_EQ(ComReceiveCount(), 0) << "a flush works on a closed port";

  ComSetFlowControl(1);  // set while closed, kept by the next open
  HeadlessComLines(1, false, true, false, false);
  ASSERT_EQ(ComOpen(1, 4000, 512), kComOpened);
  EXPECT_EQ(ComReceiveCount(), 0) << "the open clears the buffers";
  // CTS is off, so these bytes stay back only if the flow control setting survived the open.
  ComWrite("held");
  EXPECT_EQ(Sent(), "");
}
