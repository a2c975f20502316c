// The splash programs on a real terminal (tmux): the picture shows in the
// alternate screen, a key or the time ends it, and the terminal comes back
// exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/tmux_harness.h"
#include "tool_fixtures.h"

namespace {
// One private tmux server with one bash pane. Tests type into the pane as a user would and ask
// tmux what the terminal shows, instead of reading the program's raw output.
class Tmux {
 public:
  Tmux(int columns, int rows) {
    // Without start-up files bash has its plain prompt ending in "$ ", which a later check relies
    // on.
    Command({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
             "bash --norc --noprofile"});
  }

  std::string Command(std::vector<std::string> args) {
    // An empty configuration keeps the user's own tmux settings out of the test.
    args.insert(args.begin(), {"-f", "/dev/null"});
    return server_.Tmux(args);
  }
  // With -l the text is typed as it stands; Key leaves it out so that tmux reads names such as
  // Enter.
  void Type(const std::string& line) { Command({"send-keys", "-l", line}); }
  void Key(const std::string& key) { Command({"send-keys", key}); }
  std::string Show(const std::string& format) {
    std::string s = Command({"display-message", "-p", format});
    // tmux ends its answer with a newline, which would spoil comparisons with "1" or "0".
    return s.substr(0, s.find('\n'));
  }
  std::string Screen(bool withColours) {
    return withColours ? Command({"capture-pane", "-p", "-e"}) : Command({"capture-pane", "-p"});
  }

 private:
  e2e::TmuxServer server_;
};

struct SplashCase {
  const char* name;
  const char* binary;
  bool truecolour;
};

// GoogleTest finds this by its name and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const SplashCase& c, std::ostream* os) {
  *os << c.name;
}

class SplashTest : public ::testing::TestWithParam<SplashCase> {
 protected:
  // Runs the picture in the tmux shell, noting the terminal settings before
  // and after and the exit status.
  void Start(const std::string& options, const std::string& launch = "") {
    // An empty COLORTERM overrides one inherited from the user's terminal, which would turn the
    // 256-colour cases into truecolour ones.
    std::string colour = GetParam().truecolour ? "COLORTERM=truecolor" : "COLORTERM=";
    std::string program = launch.empty() ? std::string(GetParam().binary) : launch;
    // The slash binds tighter than the plus, so each dir / "..." is a full path. The status moves
    // to rc last of all: once rc exists, it is complete and the after file is written too.
    tmux.Type("stty -g > " + dir / "before; " + colour + " " + program + " " + options +
              "; echo $? > " + dir / "rc.new; stty -g > " + dir / "after; mv " + dir / "rc.new " +
              dir / "rc");
    tmux.Key("Enter");
  }
  bool PictureShowing() {
    return WaitFor(
        [&] {
          // The alternate screen comes on before anything is drawn, so the test also waits for a
          // half block, the character the picture is made of.
          return tmux.Show("#{alternate_on}") == "1" &&
                 tmux.Screen(false).find("\xE2\x96\x80") != std::string::npos;
        },
        10000);
  }
  bool Ended() {
    return WaitFor([&] { return Exists(dir / "rc"); }, 15000);
  }
  void ExpectTerminalRestored() {
    EXPECT_EQ(ReadFile(dir / "before"), ReadFile(dir / "after")) << "terminal modes restored";
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "0") << "back on the normal screen";
    EXPECT_EQ(tmux.Show("#{cursor_flag}"), "1") << "cursor shown again";
  }

  TempDir dir;
  // Declared after dir, so tmux goes first at the end and the folder outlives the shell that
  // writes into it.
  Tmux tmux{100, 40};
};

TEST_P(SplashTest, KeyEndsTheWaitAndTheTerminalComesBack) {
  // Sixty seconds is far beyond the fifteen Ended allows, so only the key can make this test pass.
  Start("/FAD /W60");
  ASSERT_TRUE(PictureShowing()) << tmux.Screen(false);
  std::string colours = tmux.Screen(true);
  if (GetParam().truecolour) {
    // 38;2 starts a foreground colour given as red, green and blue; 38;5 picks one from the
    // 256-colour palette.
    EXPECT_NE(colours.find("38;2;"), std::string::npos);
  } else {
    EXPECT_NE(colours.find("38;5;"), std::string::npos);
    EXPECT_EQ(colours.find("38;2;"), std::string::npos);
  }
  tmux.Type("q");
  ASSERT_TRUE(Ended()) << "a key ends the sixty-second wait";
  EXPECT_EQ(ReadFile(dir / "rc"), "0\n");
  ExpectTerminalRestored();
  EXPECT_EQ(tmux.Screen(false).find("$ q"), std::string::npos)
      << "the key does not reach the shell";
}

TEST_P(SplashTest, WaitEndsByItselfWithOptionsInAnyCase) {
  Start("/fad /w1");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(ReadFile(dir / "rc"), "0\n");
  ExpectTerminalRestored();
}

TEST_P(SplashTest, TerminalComesBackWhenTheProgramIsStopped) {
  // The inner shell notes its process number and then becomes the picture through exec, which
  // keeps that number. "splash" fills $0, so the options Start adds arrive in "$@".
  Start("/W60", "sh -c 'echo $$ > " + dir / "pid; exec " + GetParam().binary + " \"$@\"' splash");
  ASSERT_TRUE(PictureShowing());
  pid_t pid = std::stoi(ReadFile(dir / "pid"));
  kill(pid, SIGTERM);
  ASSERT_TRUE(Ended());
  // The shell reports 128 + 15 for SIGTERM, so the program must restore the screen and still die
  // by the signal, not exit normally.
  EXPECT_EQ(ReadFile(dir / "rc"), "143\n") << "ended by the signal";
  ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Pictures, SplashTest,
                         ::testing::Values(SplashCase{"TitleTruecolour", ZV11S_BINARY, true},
                                           SplashCase{"Title256", ZV11S_BINARY, false},
                                           SplashCase{"DeskTruecolour", ZV12S_BINARY, true},
                                           SplashCase{"Desk256", ZV12S_BINARY, false}),
                         [](const auto& info) { return info.param.name; });

TEST(SplashWithoutTerminal, DrawsAtDefaultSizeAndDoesNotWaitForKeys) {
  for (const char* binary : {ZV11S_BINARY, ZV12S_BINARY}) {
    // Output goes to a pipe and input is /dev/null, so the program finds no terminal to ask for
    // its size.
    ProgramRun run = RunProgram({binary, "/FAD", "ignored-word"});
    EXPECT_EQ(run.status, 0);
    const std::string& out = run.output;
    EXPECT_EQ(out.rfind("\x1b[?1049h\x1b[?25l", 0), 0u);
    EXPECT_NE(out.find("\x1b[24;1H"), std::string::npos) << "24 rows when there is no terminal";
    EXPECT_EQ(out.find("\x1b[25;1H"), std::string::npos);
    // The order counts: clear, show the cursor, then leave the alternate screen, with nothing
    // drawn afterwards.
    const std::string end = "\x1b[2J\x1b[?25h\x1b[?1049l";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
  }
}
}  // namespace
