// The virtual 8250 and 8259 at register level, against the headless
// platform's scripted peer on COM1 (COM2 has no UART).
#include "platform/serialport/uart.h"

#include <gtest/gtest.h>

#include "support/headless_fixture.h"
#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "support/serial_test_driver.h"

namespace {
constexpr uint16_t kBase = 0x3F8;
constexpr uint16_t kData = kBase, kIer = kBase + 1, kIir = kBase + 2, kLcr = kBase + 3,
                   kMcr = kBase + 4, kLsr = kBase + 5, kMsr = kBase + 6;

class UartTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    OutPortByte(kLcr, 0x03);
    test_serial::SetDivisor(kBase, 12);
  }
  uint64_t Now() { return HeadlessNow(); }
  // Moves virtual time on without polling the UART.
  void Wait(uint64_t micros) { HeadlessAdvance(micros); }
  bool Thre() { return InPortByte(kLsr) & 0x20; }
};

TEST_F(UartTest, DivisorLatchTakesTheDriversValues) {
  struct Case {
    uint16_t divisor;
    uint8_t low, high;
  };
  for (Case c : {Case{48, 0x30, 0x00}, Case{12, 0x0C, 0x00}, Case{384, 0x80, 0x01}}) {
    test_serial::SetDivisor(kBase, c.divisor);
    OutPortByte(kLcr, 0x83);
    EXPECT_EQ(InPortByte(kData), c.low) << c.divisor;
    EXPECT_EQ(InPortByte(kIer), c.high) << c.divisor;
    OutPortByte(kLcr, 0x03);
    EXPECT_EQ(InPortByte(kIer), 0) << "IER is back once DLAB is off";
  }
}

// A byte written to the holding register keeps THRE off for one character
// time, which follows from the divisor and the line format.
TEST_F(UartTest, TransmitTakesOneCharacterTime) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    uint64_t micros;  // start + data + parity + stop bits at 115200 / divisor
  };
  for (Case c : {Case{12, 0x03, 1042}, Case{48, 0x03, 4167}, Case{384, 0x03, 33334},
                 Case{12, 0x1A, 1042}, Case{12, 0x3F, 1250}}) {
    test_serial::SetDivisor(kBase, c.divisor);
    OutPortByte(kLcr, c.lcr);
    EXPECT_EQ(InPortByte(kLcr), c.lcr);
    Wait(100000);  // idle line
    ASSERT_TRUE(Thre());
    OutPortByte(kData, 'x');
    uint64_t start = Now();
    EXPECT_FALSE(InPortByte(kLsr) & 0x60) << "THRE and TEMT off after the write";
    Wait(c.micros - 60);  // each poll of the UART costs the program a little time too
    EXPECT_FALSE(Thre()) << "divisor " << c.divisor << " lcr " << int(c.lcr);
    while (!Thre()) {
    }
    EXPECT_NEAR(double(Now() - start), double(c.micros), 30.0);
  }
  EXPECT_EQ(HeadlessComTake(1), std::string(5, 'x'));
}

TEST_F(UartTest, WordLengthMasksTheBytes) {
  OutPortByte(kLcr, 0x1A);  // 7 data bits, even parity
  OutPortByte(kData, 0xC1);
  HeadlessComSend(1, "\xE2");
  Wait(5000);
  EXPECT_EQ(InPortByte(kData), 0x62);
  EXPECT_EQ(HeadlessComTake(1), "\x41");
}

TEST_F(UartTest, IerReadsBackZeroOnlyWhereAUartIs) {
  OutPortByte(kIer, 0);
  EXPECT_EQ(InPortByte(kIer), 0);
  OutPortByte(0x2F8 + 1, 0);
  EXPECT_NE(InPortByte(0x2F8 + 1), 0);
  for (int reg = 0; reg < 8; ++reg) EXPECT_EQ(InPortByte(0x2F8 + reg), 0xFF) << reg;
}

TEST_F(UartTest, ReceivedBytesArriveOnePerCharacterTime) {
  uint64_t start = Now();
  HeadlessComSend(1, "AB");
  Wait(1000);
  EXPECT_FALSE(InPortByte(kLsr) & 0x01);
  while (!(InPortByte(kLsr) & 0x01)) {
  }
  EXPECT_NEAR(double(Now() - start), 1042.0, 30.0);
  EXPECT_EQ(InPortByte(kData), 'A');
  EXPECT_FALSE(InPortByte(kLsr) & 0x01);
  while (!(InPortByte(kLsr) & 0x01)) {
  }
  EXPECT_NEAR(double(Now() - start), 2084.0, 30.0);
  EXPECT_EQ(InPortByte(kData), 'B');
}

TEST_F(UartTest, UnreadByteIsOverwrittenWithOverrun) {
  HeadlessComSend(1, "123");
  Wait(3500);
  uint8_t status = InPortByte(kLsr);
  EXPECT_TRUE(status & 0x01);
  EXPECT_TRUE(status & 0x02) << "overrun";
  EXPECT_FALSE(InPortByte(kLsr) & 0x02) << "reading LSR clears it";
  EXPECT_EQ(InPortByte(kData), '3');
}

TEST_F(UartTest, InterruptIdentificationFollowsTheEightTwoFiftyPriorities) {
  OutPortByte(kIer, 0x0F);
  EXPECT_EQ(InPortByte(kIir), 0x02) << "an empty holding register is pending at once";
  EXPECT_EQ(InPortByte(kIir), 0x01) << "reading IIR clears it";
  HeadlessComSend(1, "ab");  // the second byte overruns the first
  HeadlessComLines(1, false, true, false, false);
  Wait(2500);
  OutPortByte(kIer, 0x0F);  // writing IER with THRE on raises it again
  EXPECT_EQ(InPortByte(kIir), 0x06);
  InPortByte(kLsr);
  EXPECT_EQ(InPortByte(kIir), 0x04);
  InPortByte(kData);
  EXPECT_EQ(InPortByte(kIir), 0x02);
  EXPECT_EQ(InPortByte(kIir), 0x00);
  InPortByte(kMsr);
  EXPECT_EQ(InPortByte(kIir), 0x01);
}

TEST_F(UartTest, ModemStatusDeltasLatchUntilRead) {
  InPortByte(kMsr);
  HeadlessComLines(1, true, true, false, false);
  EXPECT_EQ(InPortByte(kMsr), 0x30);
  HeadlessComLines(1, false, true, true, true);
  EXPECT_EQ(InPortByte(kMsr), 0xE0 | 0x01 | 0x08) << "CTS and DCD changed; RI rose (no delta)";
  EXPECT_EQ(InPortByte(kMsr), 0xE0);
  HeadlessComLines(1, false, false, true, false);
  EXPECT_EQ(InPortByte(kMsr), 0x80 | 0x02 | 0x04) << "DSR changed; RI's trailing edge";
}

TEST_F(UartTest, LoopModeTurnsTheLineBackInside) {
  OutPortByte(kMcr, 0x10 | 0x01 | 0x08);  // loop, DTR, OUT2
  InPortByte(kMsr);
  OutPortByte(kData, 'L');
  Wait(1100);
  EXPECT_EQ(InPortByte(kData), 'L');
  EXPECT_EQ(InPortByte(kMsr) & 0xF0, 0x20 | 0x80) << "DSR from DTR, DCD from OUT2";
  EXPECT_EQ(HeadlessComTake(1), "");
}

TEST_F(UartTest, PicMaskEndOfInterruptAndInServiceRead) {
  EXPECT_EQ(InPortByte(0x21), 0xB8);
  OutPortByte(0x21, 0xA8);
  EXPECT_EQ(InPortByte(0x21), 0xA8);
  OutPortByte(0x20, 0x0B);  // read ISR
  EXPECT_EQ(InPortByte(0x20), 0x00);
}

// An IRQ reaches the handler only with OUT2 on, the cause enabled in IER,
// the line unmasked at the 8259 and no earlier one still in service.
TEST_F(UartTest, InterruptNeedsOutTwoIerMaskAndEndOfInterrupt) {
  static int calls;
  static bool sendEoi;
  calls = 0;
  sendEoi = true;
  DosSetVector(0x0C, HandlerAddress([](Registers&) {
                 ++calls;
                 while (!(InPortByte(kIir) & 1)) InPortByte(kData);
                 if (sendEoi) OutPortByte(0x20, 0x20);
               }));
  struct Case {
    uint8_t mcr, ier;
    bool unmasked;
    bool interrupts;
  };
  for (Case c :
       {Case{0x03, 0x01, true, false}, Case{0x0B, 0x00, true, false}, Case{0x0B, 0x02, true, true},
        Case{0x0B, 0x01, false, false}, Case{0x0B, 0x01, true, true}, Case{0x08, 0x01, true, true},
        Case{0x1B, 0x01, true, false}}) {
    OutPortByte(kIer, 0);
    OutPortByte(kMcr, c.mcr);
    OutPortByte(0x21, c.unmasked ? 0xA8 : 0xB8);
    InPortByte(kData);
    calls = 0;
    HeadlessComSend(1, "z");
    Wait(1100);
    OutPortByte(kIer, c.ier);
    Wait(2000);
    EXPECT_EQ(calls > 0, c.interrupts)
        << "mcr " << int(c.mcr) << " ier " << int(c.ier) << " unmasked " << c.unmasked;
  }

  // Without an end of interrupt the line stays in service.
  OutPortByte(kMcr, 0x0B);
  OutPortByte(kIer, 0x01);
  OutPortByte(0x21, 0xA8);
  sendEoi = false;
  calls = 0;
  HeadlessComSend(1, "1");
  Wait(2000);
  EXPECT_EQ(calls, 1);
  HeadlessComSend(1, "2");
  Wait(2000);
  EXPECT_EQ(calls, 1);
  OutPortByte(0x20, 0x20);
  HeadlessComSend(1, "3");
  Wait(2000);
  EXPECT_EQ(calls, 2);
}

TEST_F(UartTest, NoInterruptWhileDisabledThenAtOnce) {
  test_serial::Open(1);
  DisableInterrupts();
  HeadlessComSend(1, "k");
  HeadlessAdvance(5000);
  EXPECT_EQ(test_serial::g_state.received, "");
  EnableInterrupts();
  EXPECT_EQ(test_serial::Take(), "k");
}

TEST_F(UartTest, UnclaimedInterruptIsMaskedAsTheBiosDoes) {
  OutPortByte(kMcr, 0x0B);
  OutPortByte(kIer, 0x01);
  OutPortByte(0x21, 0xA8);  // nothing installed on vector 0Ch
  HeadlessComSend(1, "q");
  Wait(2000);
  EXPECT_EQ(InPortByte(0x21) & 0x10, 0x10);
}

// A whole exchange through the handler: bytes both ways at the line rate.
TEST_F(UartTest, InterruptDrivenExchangeLosesNothing) {
  test_serial::Open(1, 12);
  std::string in, out;
  for (int i = 0; i < 500; ++i) {
    in.push_back(static_cast<char>(i * 7));
    out.push_back(static_cast<char>(255 - i));
  }
  uint64_t start = Now();
  HeadlessComSend(1, in);
  test_serial::Send(out);
  std::string received, sent;
  test_serial::WaitUntil(
      [&] {
        received += test_serial::Take();
        sent += HeadlessComTake(1);
        return received.size() == in.size() && sent.size() == out.size();
      },
      5);
  EXPECT_EQ(received, in);
  EXPECT_EQ(sent, out);
  EXPECT_GE(Now() - start, 500 * 1042u);
}
}  // namespace

// On a line that runs as fast as the UART takes bytes, a received byte is
// always ready again right after the last was read; a pending transmit
// interrupt still gets its turn, so the terminal's XOFF can go out.
TEST(UnpacedUartTest, FloodOfReceivedBytesLeavesTheTransmitterATurn) {
  Uart uart;
  uart.PowerOn({}, LinePacing{false, 0, true});
  uart.Write(uart_reg::kMcr, mcr::kOut2, 0);
  uart.Write(uart_reg::kIer, 0x03, 0);  // received data and THR empty
  uart.AddIncoming("abc", 3, 0);
  EXPECT_EQ(uart.Read(uart_reg::kIir, 0), 0x04);
  EXPECT_EQ(uart.Read(uart_reg::kData, 0), 'a');
  EXPECT_EQ(uart.Read(uart_reg::kIir, 0), 0x02);  // THR empty before the next byte
  EXPECT_EQ(uart.Read(uart_reg::kIir, 0), 0x04);
  EXPECT_EQ(uart.Read(uart_reg::kData, 0), 'b');
  uart.Write(uart_reg::kIer, 0x01, 0);  // nothing more to send
  EXPECT_EQ(uart.Read(uart_reg::kIir, 0), 0x04);
  EXPECT_EQ(uart.Read(uart_reg::kData, 0), 'c');
  EXPECT_EQ(uart.Read(uart_reg::kIir, 0), 0x01);
}
