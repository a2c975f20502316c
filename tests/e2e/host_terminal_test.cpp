// The user's terminal end to end: the platform demo in tmux at 80x50.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/platform_demo_fixture.h"
#include "e2e/tmux_harness.h"
#include "platform/console/cp437.h"

namespace {
using Palette = std::array<std::string, 16>;

// Indexed by the DOS colour number, 0 to 15, where 1 is blue and 4 is red. Each entry is the text
// a captured cell must carry for that colour when the demo writes direct RGB.
const Palette kRgb = {"rgb:000000", "rgb:0000aa", "rgb:00aa00", "rgb:00aaaa",
                      "rgb:aa0000", "rgb:aa00aa", "rgb:aa5500", "rgb:aaaaaa",
                      "rgb:555555", "rgb:5555ff", "rgb:55ff55", "rgb:55ffff",
                      "rgb:ff5555", "rgb:ff55ff", "rgb:ffff55", "rgb:ffffff"};
// The same sixteen colours as the nearest entries of the 256-colour palette. Blue 0000aa becomes
// 19, which is 0000af in the colour cube, and dark grey 555555 becomes 240, a grey of 585858. The
// entries 0 to 15, which terminals let the user redefine, do not appear.
const Palette kXterm256 = {"256:16",  "256:19",  "256:34",  "256:37", "256:124", "256:127",
                           "256:130", "256:248", "256:240", "256:63", "256:83",  "256:87",
                           "256:203", "256:207", "256:227", "256:231"};
// ANSI numbers have red in bit 0 and blue in bit 2, the reverse of DOS, so the two swap: DOS 1
// (blue) is ANSI 4 and DOS 3 (cyan) is ANSI 6. Bright colours keep the added 8.
const Palette kAnsi = {"ansi:0", "ansi:4",  "ansi:2",  "ansi:6",  "ansi:1",  "ansi:5",
                       "ansi:3", "ansi:7",  "ansi:8",  "ansi:12", "ansi:10", "ansi:14",
                       "ansi:9", "ansi:13", "ansi:11", "ansi:15"};

// Row 0 holds the title, which leaves 49 rows of 80, or 3920 cells a page. The 65536 pairs of
// character and attribute fill 16 pages and 2816 cells of a seventeenth.
constexpr int kChartCells = 49 * 80, kChartPages = 17;

// These codes are all expected to show as an empty cell, so they are compared as a space.
bool IsBlank(int ch) {
  return ch == 0 || ch == ' ' || ch == 255;
}

// The differences between a captured chart page and what it should show
// (at most a few, for the message); "" when it matches.
std::string ChartDifferences(const e2e::Screen& screen, int page, const Palette& colours,
                             bool blink) {
  std::string differences;
  int count = 0;
  std::string title = "chart page " + std::to_string(page + 1) + " of 17";
  // The loop below reads rows up to 49 without a further check, so a shorter capture has to be
  // turned away here.
  if (screen.size() < 50) return "only " + std::to_string(screen.size()) + " rows";
  std::string row0;
  for (const e2e::Cell& c : screen[0]) row0 += c.glyph;
  // A page that has not been drawn yet fails here on its title, before thousands of cells are
  // compared with the wrong codes.
  if (row0.rfind(title, 0) != 0) return "title is \"" + row0 + "\"";
  for (int i = 0; i < kChartCells && count < 5; ++i) {
    // The code counts on across pages. On page 1, i = 85 gives code 4005 (0x0FA5), expected in row
    // 2, column 5, as character 0xA5 with attribute 0x0F.
    int code = page * kChartCells + i, row = 1 + i / 80, column = i % 80;
    // tmux leaves out erased cells at the end of a row: blanks on black.
    e2e::Cell erased{" ", "", colours[0]};
    const e2e::Cell& cell =
        column < static_cast<int>(screen[row].size()) ? screen[row][column] : erased;
    // The low byte is the character and the high byte the attribute. Cells after code 65535 on the
    // last page must be blanks in attribute 0x07.
    int ch = code < 65536 ? code & 0xFF : ' ', attr = code < 65536 ? code >> 8 : 0x07;
    // With blinking on, bit 7 of the attribute no longer belongs to the background. Attribute 0x9E
    // is colour 14 on 9 without it, and blinking 14 on 1 with it.
    int fg = attr & 15, bg = blink ? (attr >> 4) & 7 : attr >> 4;
    std::string glyph = IsBlank(ch) ? " " : Cp437Glyph(static_cast<uint8_t>(ch));
    bool ok = cell.glyph == glyph && cell.bg == colours[bg];
    // A blank shows no foreground, so its colour and blink are not compared; its background was
    // already checked above.
    if (!IsBlank(ch)) ok = ok && cell.fg == colours[fg] && cell.blink == (blink && attr >= 0x80);
    if (!ok) {
      ++count;
      differences += "cell " + std::to_string(row) + "," + std::to_string(column) + " code " +
                     std::to_string(ch) + " attr " + std::to_string(attr) + ": got \"" +
                     cell.glyph + "\" fg " + cell.fg + " bg " + cell.bg +
                     (cell.blink ? " blink" : "") + "\n";
    }
  }
  return differences;
}

// One way for the demo to settle on its colours: the terminal type and environment it gets, and
// the palette and blinking that must come out. The palette is pointed to, so it has to outlive the
// tests, as the constants above do.
struct ChartCase {
  const char* name;
  std::string term;
  std::vector<std::string> environment;
  const Palette* colours;
  bool blink;
};

// GoogleTest finds this overload by the argument's type and prints the case by name instead of as
// raw bytes.
void PrintTo(const ChartCase& c, std::ostream* os) {
  *os << c.name;
}

class ChartTest : public PlatformDemoTest, public ::testing::WithParamInterface<ChartCase> {};

TEST_P(ChartTest, EveryCharacterInEveryColourPairShows) {
  const ChartCase& c = GetParam();
  e2e::SessionOptions options;
  options.term = c.term;
  Open(options);
  StartDemo(c.blink ? "chart blink" : "chart", c.environment);
  for (int page = 0; page < kChartPages; ++page) {
    std::string differences;
    // Drawing takes time, so the page is captured again until it matches. The differences of the
    // last try stay in the outer variable for the failure message.
    bool same = e2e::WaitUntil([&] {
      differences =
          ChartDifferences(e2e::ParseCapture(tmux_->Capture()), page, *c.colours, c.blink);
      return differences.empty();
    });
    // A page that never matches ends the test, because the following pages depend on this one
    // having been reached.
    ASSERT_TRUE(same) << "page " << page + 1 << ":\n" << differences;
    tmux_->SendKeys({"Space"});
  }
}

// COLORTERM is set even when empty, so the value of the machine running the tests cannot decide
// the result. The SettingOverrides case announces true colour yet expects ANSI colours, so the
// setting has to win.
INSTANTIATE_TEST_SUITE_P(
    Levels, ChartTest,
    ::testing::Values(
        ChartCase{
            "TrueColourFromColorterm", "tmux-256color", {"COLORTERM=truecolor"}, &kRgb, false},
        ChartCase{"Nearest256FromTerminfo", "tmux-256color", {"COLORTERM="}, &kXterm256, false},
        ChartCase{"AnsiFromTerminfo", "screen", {"COLORTERM="}, &kAnsi, false},
        ChartCase{"SettingOverrides",
                  "tmux-256color",
                  {"COLORTERM=truecolor", "CLICKDECK_VIDEO_COLORS=16"},
                  &kAnsi,
                  false},
        ChartCase{"BlinkBitBlinksOnDarkBackground",
                  "tmux-256color",
                  {"COLORTERM=truecolor"},
                  &kRgb,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

class InputTest : public PlatformDemoTest {};

// Either keys or text is sent, never both: text is used only when keys is empty.
struct KeyCase {
  std::vector<std::string> keys;  // tmux key names; empty: send `text`
  std::string text;
  std::string expected;  // the DOS key's bytes, as the demo logs them
};

// Keys without a character arrive as 00 and a second byte, the others as one byte. Typed text must
// come out in code page 437: é is 82, and €, which that page lacks, becomes 3f, a question mark.
// Ctrl-C and Ctrl-Z must arrive as keys and not as signals.
TEST_F(InputTest, KeysArriveAsDosKeys) {
  StartInputDemo();
  const std::vector<KeyCase> cases = {
      {{"Up"}, "", "00 48"},
      {{"Down"}, "", "00 50"},
      {{"Left"}, "", "00 4b"},
      {{"Right"}, "", "00 4d"},
      {{"Home"}, "", "00 47"},
      {{"End"}, "", "00 4f"},
      {{"PPage"}, "", "00 49"},
      {{"NPage"}, "", "00 51"},
      {{"IC"}, "", "00 52"},
      {{"DC"}, "", "00 53"},
      {{"F1"}, "", "00 3b"},
      {{"F10"}, "", "00 44"},
      {{"F11"}, "", "00 85"},
      {{"S-F12"}, "", "00 88"},  // F12 itself saves the screen (not a key)
      {{"S-F1"}, "", "00 54"},
      {{"Escape"}, "", "1b"},
      {{"BTab"}, "", "00 0f"},
      {{"C-End"}, "", "00 75"},
      {{"C-PPage"}, "", "00 84"},
      {{"C-NPage"}, "", "00 76"},
      {{"C-Home"}, "", "00 77"},
      {{"C-Left"}, "", "00 73"},
      {{"C-Right"}, "", "00 74"},
      {{"Enter"}, "", "0d"},
      {{"BSpace"}, "", "08"},
      {{"Tab"}, "", "09"},
      {{"C-c"}, "", "03"},
      {{"C-z"}, "", "1a"},
      {{"C-\\"}, "", "1c"},
      {{"C-s"}, "", "13"},
      {{"M-x"}, "", "00 2d"},
      {{}, "a", "61"},
      {{}, "é", "82"},
      {{}, "½", "ab"},
      {{}, "€", "3f"},
  };
  for (const KeyCase& k : cases) {
    // The log is measured before the key is sent; measured afterwards, it might already include
    // the line being waited for.
    size_t seen = Log().size();
    if (k.keys.empty())
      tmux_->SendText(k.text);
    else
      tmux_->SendKeys(k.keys);
    std::string name = k.keys.empty() ? k.text : k.keys[0];
    EXPECT_EQ(NextLogLine(seen), "key " + k.expected) << name;
  }
}

// xterm's terminfo names the start of an SGR report as its mouse key.
class MouseTest : public PlatformDemoTest, public ::testing::WithParamInterface<const char*> {};

// Positions count from 0, so 79,49 is the last cell. The harness numbers buttons 0 left, 1 middle,
// 2 right, while the log shows a mask of left 1, right 2, middle 4. Right pressed, then left,
// gives 2 and then 3; releasing right leaves 1.
TEST_P(MouseTest, ReportsGiveButtonsPositionsAndPressCounts) {
  e2e::SessionOptions options;
  options.term = GetParam();
  Open(options);
  StartInputDemo();
  // The lambdas capture nothing and so convert to a plain function pointer. A null send means that
  // no input is sent and only the next log line is checked.
  struct Step {
    void (*send)(const e2e::TmuxSession&);
    std::string expected;
  };
  const std::vector<Step> steps = {
      {[](auto& t) { t.MousePress(10, 5); }, "mouse col=10 row=5 buttons=1"},
      {[](auto& t) { t.MouseRelease(10, 5); }, "mouse col=10 row=5 buttons=0"},
      {[](auto& t) { t.MouseMove(20, 7); }, "mouse col=20 row=7 buttons=0"},
      {[](auto& t) { t.MousePress(3, 4, 2); }, "mouse col=3 row=4 buttons=2"},
      {[](auto& t) { t.MouseDrag(5, 4, 2); }, "mouse col=5 row=4 buttons=2"},
      {[](auto& t) { t.MousePress(5, 4, 0); }, "mouse col=5 row=4 buttons=3"},
      {[](auto& t) { t.MouseRelease(5, 4, 2); }, "mouse col=5 row=4 buttons=1"},
      {[](auto& t) { t.MouseRelease(6, 4, 0); }, "mouse col=6 row=4 buttons=0"},
      {[](auto& t) { t.MousePress(79, 49, 1); }, "mouse col=79 row=49 buttons=4"},
      {[](auto& t) { t.MouseRelease(79, 49, 1); }, "mouse col=79 row=49 buttons=0"},
      {[](auto& t) { t.MousePress(2, 2); }, "mouse col=2 row=2 buttons=1"},
      {[](auto& t) { t.MouseRelease(2, 2); }, "mouse col=2 row=2 buttons=0"},
      {[](auto& t) { t.SendKeys({"p"}); }, "key 70"},
      {nullptr, "press left=3@2,2 right=1@3,4 middle=1@79,49"},
  };
  // Each step's line is waited for in turn; the press summary follows the
  // key that asks for it.
  size_t seen = Log().size();
  // The index moves on by exactly one line a step, so a surplus report shows up as a mismatch in
  // the next step. The p key yields two lines, hence the last step without input. Its summary
  // counts three left presses, at 10,5, at 5,4 and at 2,2, and names the last place.
  for (const Step& step : steps) {
    if (step.send) step.send(*tmux_);
    ASSERT_EQ(NextLogLine(seen++), step.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, MouseTest, ::testing::Values("tmux-256color", "xterm-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest names may not contain a hyphen, so only the part before
                           // the first one is kept: tmux and xterm.
                           return name.substr(0, name.find('-'));
                         });

// A case ends the demo either by typed keys or by a signal; signal 0 selects the keys. A death by
// signal is expected as 128 plus its number, so SIGTERM gives 143.
struct EndCase {
  const char* name;
  std::string key;  // typed to end the demo; "" for a signal
  int signal;
  bool textStays;  // the last screen's text is on the normal screen after
  int status;      // -1: any failure status (a crash)
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndTest : public PlatformDemoTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, TerminalIsBackAsItWas) {
  const EndCase& c = GetParam();
  StartInputDemo();
  ASSERT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  // The alternate screen, mouse reports and raw mode are confirmed first; otherwise the checks
  // after the end would also pass for a demo that never changed the terminal.
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag}"), "1 1");
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  if (c.signal)
    Signal(c.signal);
  else
    tmux_->SendText(c.key);
  int status = WaitForExit();
  // For a crash only a failing status is asked for, not a particular one. The terminal must be
  // restored all the same.
  if (c.status >= 0)
    EXPECT_EQ(status, c.status);
  else
    EXPECT_GT(status, 0);
  // In order: back on the normal screen, mouse reports off, cursor visible.
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty())) << tmux_->Stty();
  EXPECT_EQ(tmux_->ScreenHas("Clickdeck platform demo"), c.textStays) << tmux_->Capture(false);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest,
                         ::testing::Values(EndCase{"NormalExit", "q", 0, true, 0},
                                           EndCase{"ClearedScreenLeavesNothing", "cq", 0, false, 0},
                                           EndCase{"Sigterm", "", SIGTERM, true, 128 + SIGTERM},
                                           EndCase{"Sighup", "", SIGHUP, true, 128 + SIGHUP},
                                           EndCase{"Abort", "A", 0, true, -1},
                                           EndCase{"Segfault", "S", 0, true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped from outside (SIGTSTP), the demo gives the terminal to the shell,
// and takes it again when the shell lets it go on.
TEST_F(PlatformDemoTest, StoppedAndContinuedProgramGivesBackAndRetakes) {
  StartInputDemo();
  ASSERT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  Signal(SIGTSTP);
  // Stopping is asynchronous, so the switch back to the normal screen is waited for before the
  // other flags are read.
  EXPECT_TRUE(e2e::WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "0"; }));
  EXPECT_EQ(tmux_->Format("#{mouse_any_flag} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::IsCooked(tmux_->Stty()); }));
  tmux_->Type("fg");
  EXPECT_TRUE(e2e::WaitUntil([&] { return tmux_->Format("#{alternate_on}") == "1"; }));
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  EXPECT_TRUE(e2e::IsRaw(tmux_->Stty()));
  // A key sent after the return shows that input works again, not just the picture.
  size_t seen = Log().size();
  tmux_->SendText("a");
  EXPECT_EQ(NextLogLine(seen), "key 61");
}

TEST_F(PlatformDemoTest, TooSmallTerminalGetsAMessageAtStart) {
  e2e::SessionOptions options;
  // Only the height is too small here, and the message must name the actual size.
  options.rows = 24;
  Open(options);
  StartDemo("input");
  EXPECT_EQ(WaitForExit(), 1);
  EXPECT_TRUE(
      tmux_->ScreenHas("clickdeck: the terminal is 80x24, but Clickdeck needs at least "
                       "80x50"))
      << tmux_->Capture(false);
  // A refused start must leave the terminal in its normal state too.
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  EXPECT_TRUE(e2e::IsCooked(tmux_->Stty()));
}

TEST_F(PlatformDemoTest, ShrunkTerminalShowsANoticeUntilItIsBigEnough) {
  StartInputDemo();
  ASSERT_TRUE(tmux_->WaitForText("Clickdeck platform demo"));
  // The demo keeps running while the terminal is too small: the notice replaces its screen, and
  // growing back to 80x50 must bring the old text back without a restart.
  tmux_->Resize(80, 30);
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck needs at least 80 columns and 50 rows"))
      << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("Clickdeck platform demo"));
  tmux_->Resize(80, 50);
  EXPECT_TRUE(tmux_->WaitForText("Clickdeck platform demo")) << tmux_->Capture(false);
  EXPECT_FALSE(tmux_->ScreenHas("Clickdeck needs"));
  size_t seen = Log().size();
  tmux_->SendText("a");
  EXPECT_EQ(NextLogLine(seen), "key 61");
}

TEST(PlatformDemoOutsideTerminal, StandardOutputThatIsNoTerminalIsRefused) {
  e2e::TempDir dir;
  // This runs without tmux. Output and errors go to separate files, so the message can be looked
  // for in one while the other must stay empty.
  std::string command = "XDG_CONFIG_HOME=" + dir.path() + " " + PlatformDemoPath() + " input > " +
                        (dir / "out") + " 2> " + (dir / "err") + " < /dev/null";
  int status = std::system(command.c_str());
  // std::system returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(e2e::ReadFile(dir / "err").find("standard output is not a terminal"), std::string::npos)
      << e2e::ReadFile(dir / "err");
  EXPECT_EQ(e2e::ReadFile(dir / "out"), "");
}

// The demo text is pasted into a shell script, so it can be a whole command and decide how the
// hang-up signal is treated.
struct HangUpCase {
  const char* name;
  std::string demo;  // how the pane's shell starts the demo
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUpTest : public PlatformDemoTest, public ::testing::WithParamInterface<HangUpCase> {};

// The pane closes under the demo: it ends by itself, with the hang-up status.
TEST_P(HangUpTest, ClosedTerminalEndsTheProgram) {
  // The shell ignores SIGHUP so that it outlives its terminal and can still write the demo's
  // status. Programs it starts inherit that, so a plainly started demo gets no signal and has to
  // notice the lost terminal itself.
  std::string script = "cd " + e2e::ShellQuote(dir_.path()) +
                       " && trap '' HUP; export XDG_CONFIG_HOME=$PWD PLATFORM_DEMO_LOG=log; " +
                       GetParam().demo + "; echo $? > status";
  e2e::SessionOptions options;
  options.command = "/bin/sh -c " + e2e::ShellQuote(script);
  Open(options);
  ASSERT_TRUE(WaitForLog("ready mouse=1"));
  tmux_->Tmux({"kill-server"});
  // The shell creates the status file before echo writes to it, so the wait is for content and not
  // for the file to exist.
  ASSERT_TRUE(e2e::WaitUntil([&] { return !e2e::ReadFile(dir_ / "status").empty(); }));
  // 129 is 128 plus 1, the number of SIGHUP; both ways of losing the terminal must report it.
  EXPECT_EQ(std::atoi(e2e::ReadFile(dir_ / "status").c_str()), 129);
}

// The second case restores the default SIGHUP handling in a subshell, which exec then replaces
// with the demo, so the signal reaches it while the outer shell still ignores it.
INSTANTIATE_TEST_SUITE_P(
    Ways, HangUpTest,
    ::testing::Values(HangUpCase{"ReadFailsWithHangUpIgnored", PlatformDemoPath()},
                      HangUpCase{"Sighup", "(trap - HUP; exec " + PlatformDemoPath() + ")"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
