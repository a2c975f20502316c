#include "app/system_state.h"

#include <gtest/gtest.h>

#include <string>

#include "core/status_line.h"
#include "terminal_fixture.h"
#include "winkit/windows.h"

// What a run left behind (the port open, the tick attached, the kit set up,
// the mouse found) is gone: nothing reaches the modem or the screen.
TEST_F(RunningTerminalTest, ResetSystemStateLeavesNothingOpenOrAttached) {
  ResetSystemState();
  ComWrite("lost");
  std::string status = HeadlessRowText(50);
  HeadlessAdvanceSeconds(2);
  ServeStatusTick();
  EXPECT_EQ(Sent(), "") << "the port is closed";
  EXPECT_EQ(HeadlessRowText(50), status) << "the status tick is detached";
  EXPECT_EQ(Terminal.StatusText, "");
  EXPECT_FALSE(Kit.MouseActive);
  EXPECT_EQ(MouseButtonCount, 0);
  EXPECT_EQ(Kit.WindowTable.size(), 1u) << "no window table before InitWindows";
}
