// The harness's own promise: a program that does not end cannot hang a test.
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(HarnessRunTest, AProgramThatOutlivesItsTimeOutIsKilledWithWhatItWrote) {
  struct Case {
    const char* script;  // for sh -c
    int status;
  };
  const Case cases[] = {
      {"echo early; exec sleep 60", 124},
      // The shell ends, but a child of its holds the output open.
      {"echo early; sleep 20 2>/dev/null & exit 0", 124},
      {"echo early; exit 3", 3},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    int status = -1;
    EXPECT_EQ(e2e::Run({"sh", "-c", c.script}, &status, 500), "early\n") << c.script;
    EXPECT_EQ(status, c.status) << c.script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.script;
  }
}
