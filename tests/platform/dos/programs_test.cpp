/*
 * Runs small shell scripts through RunCommandLine in a temporary directory and judges them by the
 * exit status and by the files they leave there. The fixture gives B and C known values in the
 * test process, so a script can show which entries were added, replaced or removed. The tests that
 * pass Ending share one flag, which has to be cleared before each call because an earlier case
 * leaves it set.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/programs_internal.h"
#include "support/proc_stat.h"

namespace {
namespace fs = std::filesystem;

// A directory with a script that writes what it was given to out.txt.
class RunCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-programs-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The unnamed stream closes at the end of the statement, so the script is complete before it
    // runs. ${A-unset} tells an empty variable from a missing one.
    std::ofstream(dir_ / "show.sh") << "#!/bin/sh\n"
                                       "echo \"$*|${A-unset}|${B-unset}|${C-unset}|$(pwd)\" "
                                       "> out.txt\nexit 3\n";
    fs::permissions(dir_ / "show.sh", fs::perms::owner_all);
    setenv("B", "old", 1);
    setenv("C", "was", 1);
  }
  void TearDown() override {
    unsetenv("B");
    unsetenv("C");
    fs::remove_all(dir_);
  }
  std::string Out() const {
    std::ifstream in(dir_ / "out.txt");
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path dir_;
};
}  // namespace

TEST_F(RunCommandLineTest, RunsInTheDirectoryWithTheEntriesPutInTheEnvironment) {
  struct Case {
    std::vector<std::string> entries;
    std::string shown;  // A|B|C
  };
  // The last entry for a name wins, "A=" sets an empty value, and a bare name removes the
  // variable.
  const Case cases[] = {
      {{}, "unset|old|was"},        {{"A=1"}, "1|old|was"},
      {{"B=new"}, "unset|new|was"}, {{"B=first", "B=last"}, "unset|last|was"},
      {{"C"}, "unset|old|unset"},   {{"A=", "C=", "B"}, "|unset|"},
  };
  for (const Case& c : cases) {
    // Otherwise a program that failed to start could pass on the previous case's output.
    fs::remove(dir_ / "out.txt");
    EXPECT_EQ(RunCommandLine("SHOW.SH one  two", dir_, c.entries), 3);
    EXPECT_EQ(Out(), "one two|" + c.shown + "|" + dir_.string()) << c.entries.size();
  }
  EXPECT_EQ(getenv("A"), nullptr) << "the terminal's own environment changed";
  EXPECT_STREQ(getenv("B"), "old");
}

TEST_F(RunCommandLineTest, AProgramNotFoundOrNotRunnableIs127) {
  EXPECT_EQ(RunCommandLine("no-such-program", dir_, {}), 127);
  EXPECT_EQ(RunCommandLine("show.sh", dir_ / "missing", {}), 127);
}

namespace {
std::atomic<bool> g_ending{false};
bool Ending() {
  return g_ending;
}
}  // namespace

// Asked to end, the caller ends the program's whole process group: what
// SIGTERM ends at once, and what ignores it a second later with SIGKILL.
TEST_F(RunCommandLineTest, AnEndRequestEndsTheProgramsGroup) {
  struct Case {
    const char* name;
    std::string script;
    // Counted from the request at 0.3 s: 0.8 is too short for the one-second wait before SIGKILL,
    // 2.0 leaves room for it.
    double most;  // seconds
  };
  const Case cases[] = {
      {"ends on SIGTERM", "#!/bin/sh\nsleep 60 &\necho $! > child\nwait\n", 0.8},
      {"ignores SIGTERM", "#!/bin/sh\ntrap '' TERM\nsleep 60 &\necho $! > child\nwait\nwait\n",
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "child");
    std::ofstream(dir_ / "hold.sh") << c.script;
    fs::permissions(dir_ / "hold.sh", fs::perms::owner_all);
    g_ending = false;
    std::thread asker([] {
      usleep(300000);
      g_ending = true;
    });
    auto start = std::chrono::steady_clock::now();
    // The status is 143 in both cases, even where SIGKILL did the work.
    EXPECT_EQ(RunCommandLine("hold.sh", dir_, {}, Ending), 128 + SIGTERM);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before the ASSERT below, which may return early; destroying a joinable thread would
    // terminate the test program.
    asker.join();
    EXPECT_LT(took, 0.3 + c.most);
    std::ifstream in(dir_ / "child");
    pid_t child = 0;
    ASSERT_TRUE(in >> child);
    // The program's child went with it (a zombie until init collects it).
    bool gone = false;
    // Polls for up to about a second.
    for (int i = 0; i < 100 && !(gone = proc_stat::Gone(child)); ++i) usleep(10000);
    EXPECT_TRUE(gone);
  }
}

TEST_F(RunCommandLineTest, WithoutAnEndRequestTheProgramRunsToItsEnd) {
  g_ending = false;
  EXPECT_EQ(RunCommandLine("show.sh a", dir_, {}, Ending), 3);
  EXPECT_EQ(Out().substr(0, 2), "a|");
}
