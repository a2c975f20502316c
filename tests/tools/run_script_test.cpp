// ./run: the working directory it prepares and the way it runs the terminal
// beside the demo board.
#include "work_directory_fixture.h"

namespace {
const std::string kRun = std::string(SOURCE_ROOT) + "/run";

class RunScriptTest : public WorkDirectoryTest {
 protected:
  ProgramRun Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // The script's own options go first, so a test can end its list with an option that lacks its
    // value.
    args.insert(args.begin(), {kRun, "--build-dir", BUILD_ROOT});
    return RunInHome(args, env);
  }
  // Runs ./run with a script in the terminal's place (see FakeTerminal).
  ProgramRun RunInTerminalsPlace(const std::string& body) {
    return Run({"--no-build", "--program", FakeTerminal(body)});
  }
};

// A password as stored: fifteen characters, each XOR its key byte XOR 128.
std::string Scrambled(std::string password, const std::string& key) {
  // Shorter passwords are filled up with spaces and longer ones cut, so an empty one is stored as
  // fifteen scrambled spaces. The key repeats over the field: with "ZvK24", places 0, 5 and 10 use
  // "Z". A space at place 0 is 0x20 ^ 0x5A ^ 0x80 = 0xFA.
  password.resize(15, ' ');
  for (size_t i = 0; i < 15; ++i) password[i] = char(password[i] ^ key[i % key.size()] ^ 0x80);
  return password;
}

void ExpectDialingDirectory(const std::string& file, const std::string& key) {
  // The directory is thirty entries of 57 bytes, 1710 in all: name 20, number 15, password 15,
  // speed 5, then CR and LF. Without the right size the substr calls below could throw.
  ASSERT_EQ(file.size(), 30u * 57u);
  for (size_t line = 0; line < 30; ++line) {
    std::string l = file.substr(line * 57, 57);
    SCOPED_TRACE("entry " + std::to_string(line + 1));
    EXPECT_EQ(l.substr(55), "\r\n");
    // Only the third entry, the SSH one, has a password; the others hold scrambled blanks.
    EXPECT_EQ(l.substr(35, 15), Scrambled(line == 2 ? "demo" : "", key));
    // Password and key are plain ASCII, so their XOR stays below 128 and the last XOR sets the top
    // bit.
    for (unsigned char c : l.substr(35, 15)) EXPECT_GE(c, 128);
    if (line == 0) {
      EXPECT_EQ(l.substr(0, 20), "Clickdeck Demo BBS  ");
      EXPECT_EQ(l.substr(20, 15), "555-0199       ");
      EXPECT_EQ(l.substr(50, 5), " 9600");
    } else if (line == 1) {
      EXPECT_EQ(l.substr(0, 20), "Unlisted Number     ");
      EXPECT_EQ(l.substr(20, 15), "555-0142       ") << "a number the phone book does not know";
      EXPECT_EQ(l.substr(50, 5), " 9600");
    } else if (line == 2) {
      EXPECT_EQ(l.substr(0, 20), "Clickdeck Demo (SSH)");
      EXPECT_EQ(l.substr(20, 15), "555-0198       ");
      EXPECT_EQ(l.substr(50, 5), " 9600");
    } else {
      // Unused entries are blank in name, number and speed, not left out, so the file keeps its
      // full length.
      EXPECT_EQ(l.substr(0, 35), std::string(35, ' '));
      EXPECT_EQ(l.substr(50, 5), std::string(5, ' '));
    }
  }
}

TEST_F(RunScriptTest, PreparesAFreshWorkingDirectory) {
  ProgramRun run = Run({"--prepare-only", "--board-port", "4242", "--ssh-board-port", "4243"});
  ASSERT_EQ(run.status, 0) << run.output;
  // No setting gives a key here, so the passwords are scrambled with the default one.
  ExpectDialingDirectory(File("DIALER.ZVX"), "ZvK24");
  EXPECT_EQ(File("zv11s"), ReadFile(ZV11S_BINARY));
  EXPECT_EQ(File("zv12s"), ReadFile(ZV12S_BINARY));
  // Equal bytes are not enough: a copy that lost its execute bit could not be run from the working
  // directory.
  EXPECT_EQ(access((workdir + "/zv11s").c_str(), X_OK), 0);
  EXPECT_EQ(File("gsz"), ReadFile(GSZ_BINARY));
  EXPECT_EQ(access((workdir + "/gsz").c_str(), X_OK), 0);
  EXPECT_TRUE(Exists(workdir + "/uptemp/."));
  EXPECT_EQ(File("phonebook.txt"),
            "555-0199 127.0.0.1:4242\n5550199 127.0.0.1:4242\n"
            "555-0198 ssh://127.0.0.1:4243\n5550198 ssh://127.0.0.1:4243\n");
  EXPECT_FALSE(Exists(workdir + "/zvt.cfg")) << "the first-run chain writes that";
}

TEST_F(RunScriptTest, RunningAgainKeepsWhatTheUserHas) {
  ASSERT_EQ(Run({"--prepare-only", "--board-port", "4242"}).status, 0);
  std::string directory = File("DIALER.ZVX");
  // Offset 57 is the start of the second entry. The new name is again twenty characters, so the
  // entries after it keep their places.
  directory.replace(57, 20, "My Own Board        ");
  WriteFile(workdir + "/DIALER.ZVX", directory);
  WriteFile(workdir + "/zvt.cfg", " 2400\r\n1\r\nATZ\r\nATZ\r\nme\r\n");
  WriteFile(workdir + "/phonebook.txt", "5550100 example.org:23\n555-0199 127.0.0.1:4242\n");
  WriteFile(workdir + "/zv11s.exe", File("zv11s"));  // left by a run that was cut short
  // A file with the right name but old contents shows that the programs are compared or copied
  // again, not just looked for.
  WriteFile(workdir + "/zv12s", "an old picture");

  ProgramRun run = Run({"--prepare-only", "--board-port", "5000"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("DIALER.ZVX"), directory);
  EXPECT_EQ(File("zvt.cfg"), " 2400\r\n1\r\nATZ\r\nATZ\r\nme\r\n");
  // The user's own line stays first. The demo line with port 4242 gives way to both spellings with
  // port 5000, and no SSH lines appear because no SSH port was given.
  EXPECT_EQ(File("phonebook.txt"),
            "5550100 example.org:23\n555-0199 127.0.0.1:5000\n5550199 127.0.0.1:5000\n");
  EXPECT_FALSE(Exists(workdir + "/zv11s.exe"));
  EXPECT_EQ(File("zv11s"), ReadFile(ZV11S_BINARY));
  EXPECT_EQ(File("zv12s"), ReadFile(ZV12S_BINARY)) << "brought up to date";
}

TEST_F(RunScriptTest, FollowsTheTerminalsKeyAndDriveSettings) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string ini;
    std::string key;
    std::string driveC;  // under home; "" = the working directory
  };
  const Case cases[] = {
      {"defaults", {}, "", "ZvK24", ""},
      {"key from the environment", {"CLICKDECK_PASSWORD_KEY=q!Z7w"}, "", "q!Z7w", ""},
      {"key and drive in the ini file",
       {},
       "password_key = abcde\n[drive]\nc = @/dos\n",
       "abcde",
       "dos"},
      {"drive from the environment",
       {"CLICKDECK_DRIVE_C=@/envdos"},
       "drive.c = @/dos\n",
       "ZvK24",
       "envdos"},
  };
  // Each case starts in a fresh home. Both drive folders are made each time, so it is the settings
  // that decide which one gets uptemp; in the last case the environment wins over the ini file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    mkdir((home + "/dos").c_str(), 0755);
    mkdir((home + "/envdos").c_str(), 0755);
    ProgramRun run = Run({"--prepare-only"}, SettingsEnvironment(c.env, c.ini));
    ASSERT_EQ(run.status, 0) << run.output;
    // The first entry has no password, so its field is fifteen spaces under the key, enough to
    // show which key was used.
    EXPECT_EQ(File("DIALER.ZVX").substr(35, 15), Scrambled("", c.key));
    std::string uptemp = (c.driveC.empty() ? workdir : home + "/" + c.driveC) + "/uptemp/.";
    EXPECT_TRUE(Exists(uptemp)) << uptemp;
    EXPECT_FALSE(Exists(workdir + "/phonebook.txt")) << "no port, no phone book yet";
  }
}

TEST_F(RunScriptTest, RunsTheTerminalInTheWorkingDirectoryBesideTheBoard) {
  // Exit codes 9 and 8 tell a failed call to the telnet port or the SSH door from the normal 7.
  // The board keeps its connection open, so timeout has to end cat. The sed line takes the SSH
  // port from the phone book the script passed on, which tests that entry as well.
  ProgramRun run = RunInTerminalsPlace(
      "{ pwd; echo \"C=$CLICKDECK_DRIVE_C\"; echo \"PB=$CLICKDECK_MODEM_PHONEBOOK\"; } > "
      "\"$HOME/seen\"\n"
      "exec 3<>/dev/tcp/127.0.0.1/$(cat \"$HOME/port\") || exit 9\n"
      "timeout 3 cat <&3 > \"$HOME/board\"\n"
      // The SSH number leads to the board's SSH door, which greets as SSH does.
      "ssh=$(sed -n 's|^555-0198 ssh://127.0.0.1:\\([0-9]*\\)$|\\1|p' "
      "\"$CLICKDECK_MODEM_PHONEBOOK\")\n"
      "exec 4<>/dev/tcp/127.0.0.1/$ssh || exit 8\n"
      "timeout 3 head -c 8 <&4 > \"$HOME/ssh\"\n"
      "exit 7\n");
  EXPECT_EQ(run.status, 7) << "the terminal's exit status comes back\n" << run.output;
  EXPECT_EQ(ReadFile(home + "/seen"),
            workdir + "\nC=" + workdir + "\nPB=" + workdir + "/phonebook.txt\n");
  EXPECT_NE(ReadFile(home + "/board").find("Welcome to the Clickdeck Demo BBS!"),
            std::string::npos);
  EXPECT_NE(run.output.find("first run"), std::string::npos);
  // Exactly the eight bytes head asked for, the start of an SSH version 2 greeting.
  EXPECT_EQ(ReadFile(home + "/ssh"), "SSH-2.0-");
  struct stat key {};
  ASSERT_EQ(stat((workdir + "/demo-board/ssh_host_ed25519_key").c_str(), &key), 0)
      << "the board made its host key in its folder";
  // The mask drops the file type bits. A private host key must be readable by its owner alone.
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  ASSERT_GT(BoardPort(), 0);
  // The script has returned by now, so a port that still answers would mean a board left running.
  EXPECT_LT(ConnectLocal(BoardPort()), 0) << "the board stopped with the terminal";
  EXPECT_NE(ReadFile(workdir + "/demo-board/board.log").find("stopped"), std::string::npos);
}

TEST_F(RunScriptTest, BoardStopsWhenTheTerminalDies) {
  // SIGKILL cannot be trapped, so the terminal gets no chance to tidy up and the script alone has
  // to stop the board. 137 is 128 + 9, the number of SIGKILL.
  ProgramRun run = RunInTerminalsPlace("kill -KILL $$\n");
  EXPECT_EQ(run.status, 137) << run.output;
  ASSERT_GT(BoardPort(), 0);
  EXPECT_LT(ConnectLocal(BoardPort()), 0);
}

TEST_F(RunScriptTest, SaysSoWhenTheTerminalIsNotBuilt) {
  // --no-build keeps the script from making the missing program, so it has to report it.
  ProgramRun run = Run({"--no-build", "--program", home + "/no-such-clickdeck"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("the terminal is not built yet"), std::string::npos) << run.output;
  EXPECT_TRUE(Exists(workdir + "/DIALER.ZVX")) << "the set-up is done all the same";
}

TEST_F(RunScriptTest, BadOptionsAreNamed) {
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--board-port", "http"}, "--board-port wants a port number"},
           {{"--board-port"}, "--board-port needs a value"},
           {{"--frobnicate"}, "unknown option --frobnicate"}}) {
    ProgramRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    // Options must be checked before the set-up starts, or a mistyped one would leave a half-made
    // directory.
    EXPECT_FALSE(Exists(workdir)) << "nothing is prepared";
  }
}
}  // namespace
