// The trace of a call as the terminal lives it, headless with the scripted
// modem on COM1: carrier, CTS, the terminal's own XOFF and XON at the
// receive buffer's mark, the board's XOFF, a download that a board's
// ZMODEM header starts, the hang-up's DTR drop and the carrier's end, in
// the order they came.
#include <gtest/gtest.h>

#include <string>

#include "platform/trace.h"
#include "serial/com.h"
#include "serial/port_control.h"
#include "support/trace_file.h"
#include "terminal_fixture.h"

namespace {
class LineTraceTest : public RunningTerminalTest {
 protected:
  void SetUp() override {
    RunningTerminalTest::SetUp();
    HeadlessOnExec([](const std::string&) {
      HeadlessAdvanceSeconds(1);
      while (!ComRead().empty()) {
      }
      return 3;  // what gsz would answer for a transfer that broke off
    });
    Settings settings = PlatformSettings();
    settings.trace = PathOf("trace.txt");
    std::string error;
    ASSERT_TRUE(TraceStart(settings, "clickdeck", error)) << error;
  }
  void TearDown() override {
    TraceStop();
    RunningTerminalTest::TearDown();
  }
};
}  // namespace

TEST_F(LineTraceTest, ACallsCarrierFlowControlDownloadAndHangUpInOrder) {
  Carrier(true);
  HeadlessComLines(1, false, true, true, false);
  RunPasses(0.1);
  HeadlessComLines(1, true, true, true, false);
  RunPasses(0.1);
  // 600 bytes that the main loop finds at once: XOFF, and XON once read.
  HeadlessComSend(1, std::string(600, 'x'));
  HeadlessAdvanceSeconds(1.0);
  RunPasses(1.0);
  HeadlessComSend(1, "\x13");
  RunPasses(1.5);
  HeadlessComSend(1,
                  "**\x18"
                  "B00000000000000\r\x8a\x11");
  RunPasses(2);
  HangUp();
  Carrier(false);
  TraceStop();
  std::vector<trace_file::Line> lines = trace_file::Read(PathOf("trace.txt"));
  std::vector<trace_file::Wanted> wanted;
  for (const char* text : {
           "trace: on; settings from ",
           "COM1: carrier up",
           "COM1: CTS off",
           "COM1: CTS on",
           "flow: XOFF sent: ",
           "flow: XON sent: ",
           "flow: the board sent XOFF: typed keys wait",
           "flow: the hold ends (18 ticks): XON sent",
           "transfer: the board's ZMODEM header starts a download",
           "transfer: download starts: gSZ port 1 speed 9600 restrict rz -m",
           "program: runs \"gSZ port 1 speed 9600 restrict rz -m\"",
           "program: ended with status 3",
           "transfer: download ends: status 3",
           "hang-up: DTR off for a second",
           "COM1: DTR off",
           "COM1: DTR on",
           "COM1: carrier down",
           "trace: off",
       })
    wanted.push_back({"clickdeck", text});
  EXPECT_EQ(trace_file::InOrder(lines, wanted), "");
  for (const trace_file::Line& line : lines) EXPECT_TRUE(line.wellFormed) << line.whole;
}
