/*
 * Drives the port control routines on a simulated COM1 and judges them from outside: by the UART
 * registers read back through InPortByte, the bytes that reached the line, and the virtual time
 * that passed. The fixture opens COM1 before each of its tests and closes it afterwards, so a test
 * that wants another port has to close this one first. The table test at the end needs no open
 * port and runs without the fixture.
 */
#include "serial/port_control.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "support/headless_fixture.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "serial/com.h"

namespace {
class PortControlTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    HeadlessComLines(1, true, true, false, false);
    int16_t result = -1;
    PortOpen(1, 4000, 512, result);
    ASSERT_EQ(result, 0);
  }
  void TearDown() override {
    PortClose();
    HeadlessTest::TearDown();
  }
  // Lets a tenth of a virtual second pass so that queued bytes can reach the line, then takes
  // them. Bytes once taken do not show up in the next call.
  std::string Sent() {
    HeadlessAdvanceSeconds(0.1);
    return HeadlessComTake(1);
  }
};
}  // namespace

TEST_F(PortControlTest, ParityComesFromTheFirstLetter) {
  // The expected value is the UART's line control register: bits 0-1 hold the data bits less five,
  // bit 2 a second stop bit, bits 3-5 the parity. Even, 7, 1 gives 2 + 0 + 0x18 = 0x1A.
  struct Case {
    const char* parity;
    int16_t data, stop;
    uint8_t lcr;
  } cases[] = {{"N", 8, 1, 0x03},    {"n", 8, 1, 0x03},   {"", 8, 1, 0x03},     {"x", 8, 1, 0x03},
               {"even", 7, 1, 0x1A}, {"Odd", 8, 1, 0x0B}, {"mark", 8, 1, 0x2B}, {"S", 8, 2, 0x3F}};
  for (const Case& c : cases) {
    PortSetLine(c.parity, c.data, c.stop);
    EXPECT_EQ(InPortByte(0x3FB), c.lcr) << c.parity;
  }
}

TEST_F(PortControlTest, OpenPassesTheDriversAnswerOn) {
  int16_t result = -1;
  PortOpen(2, 512, 512, result);
  EXPECT_EQ(result, 1);  // a port is open already
  // Without this close the next two opens would answer 1 as well, and their own reason would not
  // show.
  PortClose();
  PortOpen(5, 512, 512, result);
  EXPECT_EQ(result, 2);
  PortOpen(2, 512, 512, result);
  EXPECT_EQ(result, 2);  // no UART behind COM2
}

TEST_F(PortControlTest, AnswerSendsAtaOnlyWithoutCarrier) {
  AnswerCall();
  EXPECT_EQ(Sent(), "ATA\r\n");
  // Only the fourth argument differs from SetUp, so the missing ATA is due to that line alone.
  HeadlessComLines(1, true, true, true, false);
  HeadlessAdvanceSeconds(0.01);
  AnswerCall();
  EXPECT_EQ(Sent(), "");
}

TEST_F(PortControlTest, HangUpDropsDtrForASecondThatAKeyEnds) {
  uint64_t start = HeadlessNow();
  int dtrDuring = -1;
  // HangUp blocks, so DTR (bit 0 of the modem control register) is sampled by a callback half a
  // second in. HeadlessNow counts microseconds and HeadlessAt takes seconds. If the callback did
  // not run, the -1 would fail the check.
  HeadlessAt(start / 1e6 + 0.5, [&] { dtrDuring = InPortByte(0x3FC) & 0x01; });
  HangUp();
  EXPECT_EQ(dtrDuring, 0);
  EXPECT_GE(HeadlessNow() - start, 1000000u);
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 1);
  // The key comes after 0.2 s; the 0.4 s bound below is well under the full second.
  HeadlessKey("k", HeadlessNow() / 1e6 + 0.2);
  start = HeadlessNow();
  HangUp();
  EXPECT_LT(HeadlessNow() - start, 400000u);
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 1);
  EXPECT_EQ(InKey(), "k");  // the key stays for the main loop
  EXPECT_EQ(Sent(), "");    // nothing goes to the modem
}

TEST(PortTablesTest, SpeedsAndPortsAsTheChoosersOfferThem) {
  FillPortTables();
  // Speeds are right-aligned to five characters: 300 gets two blanks, 16800 none.
  EXPECT_EQ(SpeedTable[1], "  300");
  EXPECT_EQ(SpeedTable[4], " 9600");
  EXPECT_EQ(SpeedTable[6], "16800");
  EXPECT_EQ(PortTable[3], "3");
}
