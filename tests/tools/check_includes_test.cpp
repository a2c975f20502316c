// tools/check-includes: the one-way include rules of the system's layers and
// of the platform's folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tool_fixtures.h"

namespace {
const std::string kCheck = std::string(SOURCE_ROOT) + "/tools/check-includes";

// A source tree of one-line files: path and what it includes.
struct Source {
  const char* path;
  const char* include;
};

ProgramRun CheckTree(const TempDir& dir, const std::vector<Source>& sources) {
  for (const Source& s : sources) {
    std::string path = dir / s.path;
    // Every parent folder is made in turn, from the top down: for src/app/main.cpp first src, then
    // src/app. The search starts at 1 to step over the leading slash, and mkdir simply fails for
    // folders that are there already.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0755);
    WriteFile(path, std::string("#include ") + s.include + "\n");
  }
  return RunProgram({kCheck, dir / "src"});
}
}  // namespace

TEST(CheckIncludesTest, TheSourceTreeKeepsTheRules) {
  // Without an argument the tool picks its tree itself; CheckTree hands it the test's own.
  ProgramRun run = RunProgram({kCheck});
  EXPECT_EQ(run.status, 0) << run.output;
}

// All cases go into one tree and one run, so each needs a path of its own: a second case with the
// same path would overwrite the first. The forbidden includes must be named and the allowed ones
// must not be, even though the run as a whole fails.
TEST(CheckIncludesTest, EachBrokenRuleIsNamedAndFails) {
  struct Case {
    Source source;
    bool allowed;
  } cases[] = {
      {{"src/app/main.cpp", "\"platform/video.h\""}, true},
      {{"src/app/loop.cpp", "\"platform/machine/idle.h\""}, false},
      {{"src/core/state.cpp", "<unistd.h>"}, false},
      {{"src/core/text.cpp", "<string>"}, true},
      {{"src/platform/timer.h", "\"platform/serialport/uart.h\""}, false},
      {{"src/platform/machine/timer.cpp", "\"platform/timer.h\""}, true},
      {{"src/platform/machine/idle.cpp", "\"platform/video.h\""}, false},
      {{"src/platform/video/video.cpp", "\"platform/machine/port_bus.h\""}, true},
      {{"src/platform/video/text.cpp", "\"platform/host/terminal.h\""}, false},
      {{"src/platform/bios/printer.cpp", "\"platform/sound/speaker_internal.h\""}, false},
      {{"src/platform/serialport/com.cpp", "\"platform/serialport/modem/modem.h\""}, true},
      {{"src/platform/host/terminal.cpp", "\"platform/headless/headless_internal.h\""}, false},
      {{"src/platform/headless/peer.cpp", "\"platform/serialport/uart.h\""}, true},
      {{"src/platform/headless/clock.cpp", "\"platform/host/terminal.h\""}, false},
      {{"src/platform/start/platform.cpp", "\"platform/host/terminal.h\""}, true},
      {{"src/platform/start/wiring.cpp", "\"winkit/windows.h\""}, false},
      // The system's layers: app, the dialogs, core, then emulation, serial
      // and winkit.
      {{"src/app/commands.cpp", "\"dialer/dialer.h\""}, true},
      {{"src/app/capture.cpp", "\"winkit/windows.h\""}, true},
      {{"src/dialer/dial.cpp", "\"serial/com.h\""}, true},
      {{"src/dialer/dialer.cpp", "\"help/dialer_info.h\""}, true},
      {{"src/dialer/editor.cpp", "\"app/commands.h\""}, false},
      {{"src/core/status_line.cpp", "\"saver/screen_saver.h\""}, false},
      {{"src/core/list_chooser.cpp", "\"serial/port_control.h\""}, true},
      {{"src/winkit/events.cpp", "\"core/status_line.h\""}, false},
      {{"src/emulation/ansi.cpp", "\"serial/com.h\""}, false},
      {{"src/serial/com.cpp", "\"winkit/windows.h\""}, false},
      {{"src/winkit/mouse.cpp", "\"winkit/kit_input.h\""}, true},
      {{"src/saver/screen_saver.cpp", "\"../app/main_loop.h\""}, false},
      {{"src/help/info_window.cpp", "\"core/../app/startup.h\""}, false},
      {{"src/help/pages.cpp", "\"pages_text.h\""}, false},
      {{"src/transfer/protocols.cpp", "\"dialogs/protocols.h\""}, false},
  };
  TempDir dir;
  std::vector<Source> sources;
  for (const Case& c : cases) sources.push_back(c.source);
  ProgramRun run = CheckTree(dir, sources);
  EXPECT_EQ(run.status, 1) << run.output;
  for (const Case& c : cases) {
    // The tool names files relative to the folder it was given, so src/core/state.cpp is looked
    // for as "core/state.cpp:1:".
    std::string path = std::string(c.source.path).substr(4);  // without "src/"
    // The two sides are compared as booleans, so the check fails both for a broken rule that goes
    // unnamed and for an allowed include that is named.
    EXPECT_EQ(run.output.find(path + ":1:") != std::string::npos, !c.allowed)
        << c.source.path << " including " << c.source.include << "\n"
        << run.output;
  }
}

// The mixed tree above always ends with status 1, so it takes a tree of allowed includes alone to
// show that the tool can end with 0.
TEST(CheckIncludesTest, ATreeThatKeepsTheRulesPasses) {
  TempDir dir;
  ProgramRun run = CheckTree(dir, {{"src/app/main.cpp", "\"platform/keyboard.h\""},
                                   {"src/platform/dos/disk.cpp", "\"platform/machine/idle.h\""}});
  EXPECT_EQ(run.status, 0) << run.output;
}

// config includes transfer, transfer includes help and help includes config, which closes the
// circle. dialer includes help too, but nothing here includes dialer, so it is not on the circle
// and must not be named.
TEST(CheckIncludesTest, DialogSubsystemsThatIncludeEachOtherInACircleFail) {
  TempDir dir;
  ProgramRun run = CheckTree(dir, {{"src/config/setup.cpp", "\"transfer/disk_ops.h\""},
                                   {"src/transfer/protocols.cpp", "\"help/transfer_info.h\""},
                                   {"src/help/info.cpp", "\"config/setup.h\""},
                                   {"src/dialer/dialer.cpp", "\"help/dialer_info.h\""}});
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* where : {"config/setup.cpp:1:", "transfer/protocols.cpp:1:", "help/info.cpp:1:"})
    EXPECT_NE(run.output.find(where), std::string::npos) << where << " is on the circle\n"
                                                         << run.output;
  EXPECT_EQ(run.output.find("dialer/dialer.cpp"), std::string::npos) << run.output;
}

// The real source tree with one upward include planted in it.
TEST(CheckIncludesTest, AnUpwardIncludePlantedInTheSourceTreeFails) {
  TempDir dir;
  namespace fs = std::filesystem;
  // The include is planted in a copy, so the real sources stay as they are and the tests can run
  // in any order.
  fs::copy(std::string(SOURCE_ROOT) + "/src", dir / "src", fs::copy_options::recursive);
  // Appending puts the include on the last line, whose number changes with the file; the check
  // below therefore looks for the file name and a colon without a number.
  std::ofstream(dir / "src/winkit/windows.cpp", std::ios::app) << "#include \"app/commands.h\"\n";
  ProgramRun run = RunProgram({kCheck, dir / "src"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("winkit/windows.cpp:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"app/commands.h\""), std::string::npos) << run.output;
  // One line break means one reported line, so the planted include has to be the only finding.
  // This holds only while the real tree passes TheSourceTreeKeepsTheRules.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}
