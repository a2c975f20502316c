// The launcher (clickdeck): what it answers, the settings it leaves to the
// user, the phone book without the board, and signals while the terminal runs.
#include <signal.h>

#include <thread>

#include "work_directory_fixture.h"

namespace {
class LauncherTest : public WorkDirectoryTest {
 protected:
  ProgramRun Launch(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), LAUNCHER_BINARY);
    return RunInHome(args, env);
  }
  // A terminal in the terminal's place that notes where it runs and what
  // the launcher set for it, then ends with status 5.
  std::string NotingTerminal() {
    // Status 5 tells this script's ending from the launcher's own 0 and 1, and the seen file
    // exists only if the script ran.
    return FakeTerminal(
        "{ pwd; echo \"C=$CLICKDECK_DRIVE_C\"; echo \"PB=$CLICKDECK_MODEM_PHONEBOOK\"; } > "
        "\"$HOME/seen\"\nexit 5\n");
  }
  std::string Seen() { return ReadFile(home + "/seen"); }
};

TEST_F(LauncherTest, AnswersHelpAndVersionAndPreparesNothing) {
  ProgramRun help = Launch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: clickdeck", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("--demo"), std::string::npos);
  ProgramRun version = Launch({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "clickdeck " PROJECT_VERSION "\n");
  // Help and version must be answered before any set-up, or asking for them would leave a working
  // directory behind.
  EXPECT_FALSE(Exists(workdir));
}

TEST_F(LauncherTest, WithoutTheBoardTheDemoNumberIsNotListedAndTheTerminalRunsInItsPlace) {
  // This first run puts the demo number on port 4242 into the phone book; the run below, without
  // --demo, has to take it out again.
  ASSERT_EQ(Launch({"--prepare-only", "--board-port", "4242"}).status, 0);
  // The user's lines go in front of the ones the launcher wrote, so the check below can tell
  // removing its own entries from rewriting the whole file.
  WriteFile(workdir + "/phonebook.txt",
            "# my boards\n5550100 example.org:23\n" + File("phonebook.txt"));
  ProgramRun run = Launch({"--program", NotingTerminal()});
  EXPECT_EQ(run.status, 5) << run.output;
  EXPECT_EQ(Seen(), workdir + "\nC=" + workdir + "\nPB=" + workdir + "/phonebook.txt\n");
  EXPECT_EQ(File("phonebook.txt"), "# my boards\n5550100 example.org:23\n")
      << "no board answers the demo number now";
}

TEST_F(LauncherTest, TheDriveAndPhoneBookTheUserSetStay) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string seen;  // the phone book the terminal gets in the environment
  };
  const Case cases[] = {
      {"without the board", {}, ""},
      {"with the board: its phone book", {"--demo"}, "/data/clickdeck/phonebook.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // drive.c as its default value, given all the same.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--program", NotingTerminal()});
    ProgramRun run =
        Launch(args, SettingsEnvironment({}, "drive.c = @\n[modem]\nphonebook = @/boards.txt\n"));
    EXPECT_EQ(run.status, 5) << run.output;
    // C= stays empty because the ini file already sets the drive, even to its default. PB= stays
    // empty without the board, but with --demo the launcher's own phone book has to win, as the
    // user's lacks the demo number.
    EXPECT_EQ(Seen(), workdir + "\nC=\nPB=" + (c.seen.empty() ? "" : home + c.seen) + "\n");
    // The trailing "/." resolves only when uptemp is a directory, so a plain file of that name
    // would not pass.
    EXPECT_TRUE(Exists(home + "/uptemp/.")) << "on drive C";
    EXPECT_FALSE(Exists(workdir + "/uptemp"));
  }
}

TEST_F(LauncherTest, FindsTheUsersFilesAsTheTerminalDoes) {
  ASSERT_EQ(Launch({"--prepare-only"}).status, 0);
  // Both files now differ in case from the names the launcher writes. An exact comparison would
  // miss them, make a second DIALER.ZVX and announce a first run.
  std::rename((workdir + "/DIALER.ZVX").c_str(), (workdir + "/dialer.zvx").c_str());
  WriteFile(workdir + "/ZVT.CFG", " 2400\r\n1\r\nATZ\r\nATZ\r\nme\r\n");
  ProgramRun run = Launch({"--program", NotingTerminal()});
  EXPECT_EQ(run.status, 5) << run.output;
  EXPECT_FALSE(Exists(workdir + "/DIALER.ZVX")) << "dialer.zvx is the directory, in any case";
  EXPECT_EQ(run.output.find("first run"), std::string::npos) << run.output;
}

TEST_F(LauncherTest, SettingsItCannotUseAreNamed) {
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {"a bad value", "", {"CLICKDECK_VIDEO_COLORS=purple"}, "bad value \"purple\""},
      {"a working directory on no drive",
       "[drive]\nc = @/dos\nz = none\n",
       {},
       "would not see @/data/clickdeck as its current directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The folder has to exist, so that the second case fails only because the working directory
    // lies outside drive C.
    mkdir((home + "/dos").c_str(), 0755);
    ProgramRun run = Launch({"--program", NotingTerminal()}, SettingsEnvironment(c.env, c.ini));
    // Status 1 is the launcher's own; the fake terminal would have ended with 5.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(WithHome(c.message)), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(workdir + "/DIALER.ZVX"));
    EXPECT_FALSE(Exists(home + "/seen")) << "the terminal did not run";
  }
}

TEST_F(LauncherTest, ASignalForTheLauncherReachesTheTerminalAndStopsTheBoard) {
  // The trap is set before the process number is written, so the signal cannot come too early. The
  // shell runs a trap only between commands, hence the short sleeps. $PPID is the launcher that
  // started the script.
  std::string fake = FakeTerminal(
      "trap 'echo ended > \"$HOME/got\"; exit 3' TERM\n"
      "echo $PPID > \"$HOME/launcher\"\n"
      "while :; do sleep 0.05; done\n");
  // Launch returns only when the launcher has ended, so the signal has to come from a second
  // thread.
  std::thread killer([&] {
    // The shell creates the file before echo fills it. More than one byte means a number is there;
    // an empty file would give 0, and kill(0) signals the test's own process group.
    if (WaitFor([&] { return ReadFile(home + "/launcher").size() > 1; }, 20000))
      kill(std::atoi(ReadFile(home + "/launcher").c_str()), SIGTERM);
  });
  ProgramRun run = Launch({"--demo", "--program", fake});
  killer.join();
  EXPECT_EQ(run.status, 3) << "the terminal's own status\n" << run.output;
  EXPECT_EQ(ReadFile(home + "/got"), "ended\n");
  // Without a real port the refused connection below would prove nothing.
  ASSERT_GT(BoardPort(), 0);
  EXPECT_LT(ConnectLocal(BoardPort()), 0) << "the board stopped";
}
}  // namespace
