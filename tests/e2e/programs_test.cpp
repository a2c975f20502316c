// Running a program from the terminal: DosExec through the platform demo in
// tmux, with a script that reports how it was started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/platform_demo_fixture.h"
#include "e2e/tmux_harness.h"

namespace {
// Writes its words one a line, the tty settings it got, and waits for a file
// when asked to.
const char kReport[] = R"(#!/bin/sh
: > "$REPORT_DIR/args"
for word in "$@"; do printf '%s\n' "$word" >> "$REPORT_DIR/args"; done
stty -a > "$REPORT_DIR/stty"
touch "$REPORT_DIR/ran"
if [ -n "$REPORT_WAIT" ]; then
  while [ ! -e "$REPORT_WAIT" ]; do sleep 0.02; done
fi
)";

class ProgramsTest : public PlatformDemoTest {
 protected:
  void SetUp() override {
    dir_.Write("report.sh", kReport, true);
    dir_.Write("bin/pathtool", kReport, true);
  }
  std::vector<std::string> Environment(const std::string& commandLine) const {
    return {"PLATFORM_DEMO_EXEC=" + commandLine, "REPORT_DIR=" + dir_.path(),
            "PATH=" + (dir_ / "bin") + ":/usr/bin:/bin", "SHELL=" + (dir_ / "report.sh")};
  }
  // Runs the line through the demo's x key; answers the status it logged.
  std::string Exec() {
    size_t seen = Log().size();
    tmux_->SendText("x");
    EXPECT_EQ(NextLogLine(seen), "key 78");
    return NextLogLine(seen + 1);
  }
};

struct ExecCase {
  const char* name;
  std::string commandLine;
  std::string status;  // as the demo logs it
  bool ran;
  std::vector<std::string> words;  // what the program got
};

void PrintTo(const ExecCase& c, std::ostream* os) {
  *os << c.name;
}

class ExecTest : public ProgramsTest, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ExecTest, ProgramIsFoundAndGetsItsWordsUnchanged) {
  const ExecCase& c = GetParam();
  StartInputDemo(Environment(c.commandLine));
  EXPECT_EQ(Exec(), c.status);
  EXPECT_EQ(std::filesystem::exists(dir_ / "ran"), c.ran);
  if (c.ran) {
    EXPECT_EQ(e2e::ReadLines(dir_ / "args"), c.words);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned")) << "a shell read the line";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExecTest,
    ::testing::Values(
        ExecCase{"MixedCaseInCurrentDirectory",
                 "RePort.SH  a;b $(touch pwned) `touch pwned` 'q' \"x\" >out",
                 "exec 0",
                 true,
                 {"a;b", "$(touch", "pwned)", "`touch", "pwned`", "'q'", "\"x\"", ">out"}},
        ExecCase{"MixedCaseOnPath", "PathTool one  two", "exec 0", true, {"one", "two"}},
        ExecCase{"EmptyLineRunsTheShell", "", "exec 0", true, {}},
        ExecCase{"MissingProgram", "NoSuchProgram", "exec 127", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramsTest, TerminalIsHandedOverAndTakenBack) {
  std::vector<std::string> environment = Environment("report.sh");
  environment.push_back("REPORT_WAIT=" + (dir_ / "go"));
  StartInputDemo(environment);
  ASSERT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  size_t seen = Log().size();
  tmux_->SendText("x");
  ASSERT_TRUE(e2e::WaitUntil([&] { return std::filesystem::exists(dir_ / "ran"); }));
  // The program has the terminal's modes as they were before the demo
  // started, inside the demo's own screen, which takes its output along.
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "1 0 1");
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
  EXPECT_TRUE(e2e::IsCooked(e2e::ReadFile(dir_ / "stty")));
  dir_.Write("go", "");
  EXPECT_EQ(NextLogLine(seen + 1), "exec 0");
  // And the demo has it back: its screen, raw keys, the mouse.
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag}"), "1 1");
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(NextLogLine(seen + 2), "key 03");
  tmux_->MousePress(7, 8);
  EXPECT_EQ(NextLogLine(seen + 3), "mouse col=7 row=8 buttons=1");
}
}  // namespace

namespace {
// Ctrl-C in a program's cooked terminal signals the whole foreground group.
TEST_F(ProgramsTest, CtrlCInTheProgramEndsOnlyTheProgram) {
  std::vector<std::string> environment = Environment("report.sh");
  environment.push_back("REPORT_WAIT=" + (dir_ / "never"));
  StartInputDemo(environment);
  size_t seen = Log().size();
  tmux_->SendText("x");
  ASSERT_TRUE(e2e::WaitUntil([&] { return std::filesystem::exists(dir_ / "ran"); }));
  tmux_->SendKeys({"C-c"});
  EXPECT_EQ(NextLogLine(seen + 1), "exec 130");
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
  EXPECT_EQ(ExitStatus(), -1) << "the demo ended";
}
}  // namespace

namespace {
// Ctrl-Z in the program stops it and the terminal with it, as a shell's job;
// fg lets both go on, and the program ends as it would have.
TEST_F(ProgramsTest, CtrlZInTheProgramStopsBothAndFgLetsBothGoOn) {
  std::vector<std::string> environment = Environment("report.sh");
  environment.push_back("REPORT_WAIT=" + (dir_ / "go"));
  StartInputDemo(environment);
  size_t seen = Log().size();
  tmux_->SendText("x");
  ASSERT_TRUE(e2e::WaitUntil([&] { return std::filesystem::exists(dir_ / "ran"); }));
  tmux_->SendKeys({"C-z"});
  EXPECT_TRUE(tmux_->WaitForText("Stopped", 10000)) << tmux_->Capture(false);
  tmux_->Type("fg");
  dir_.Write("go", "");
  EXPECT_EQ(NextLogLine(seen + 1), "exec 0");
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag}"), "1 1");
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
}
}  // namespace
