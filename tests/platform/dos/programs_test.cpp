#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/programs_internal.h"

namespace {
namespace fs = std::filesystem;

// A directory with a script that writes what it was given to out.txt.
class RunCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-programs-XXXXXX";
    dir_ = mkdtemp(pattern);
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
  const Case cases[] = {
      {{}, "unset|old|was"},        {{"A=1"}, "1|old|was"},
      {{"B=new"}, "unset|new|was"}, {{"B=first", "B=last"}, "unset|last|was"},
      {{"C"}, "unset|old|unset"},   {{"A=", "C=", "B"}, "|unset|"},
  };
  for (const Case& c : cases) {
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
