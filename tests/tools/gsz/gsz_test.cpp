// gsz as the terminal runs it: the port is a pseudo-terminal in COM1 whose
// far side runs Debian's lrzsz (under socat), drive C is a directory of the
// test's and the files go through the DOS names of the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "e2e/tmux_harness.h"
#include "platform/trace.h"
#include "support/child_process.h"
#include "support/file_tree.h"
#include "support/skip.h"
#include "support/trace_file.h"

namespace {
namespace fs = std::filesystem;

std::string Payload(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class GszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!child::OnPath("sz") || !child::OnPath("socat"))
      SKIP_OR_FAIL_UNDER_CI() << "lrzsz or socat missing";
    fs::create_directories(dir_ / "far");
    fs::create_directories(dir_ / "near/UPTEMP");
    dir_.Write("clickdeck.ini", "");
  }
  void TearDown() override { StopFar(); }
  void StopFar() {
    child::Stop(far_);
    far_ = -1;
  }

  // The far side: `command` in the far directory, on the other end of COM1.
  void StartFar(const std::string& command) {
    far_ = child::Spawn(
        {"socat", "-lf", "/dev/null", "PTY,link=" + (dir_ / "com1") + ",raw,echo=0",
         "SYSTEM:cd " + e2e::ShellQuote(dir_ / "far") + " && { " + command + "; } 2>/dev/null"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return fs::exists(dir_ / "com1"); }));
  }
  // Waits for the far side to end; its exit status (-1 when it did not).
  int FarStatus(double seconds = 30) {
    int status = child::Wait(far_, seconds);
    far_ = -1;
    return status;
  }
  // gsz with the words, in the near directory, drive C being that directory;
  // with a file size limit (sh's ulimit -f, in 512-byte blocks) when one is given.
  std::string Gsz(const std::vector<std::string>& words, int& status,
                  const std::vector<std::string>& environment = {}, int fileSizeLimit = 0) {
    std::vector<std::string> argv = {"env",
                                     "-C",
                                     dir_ / "near",
                                     "COM1=" + (dir_ / "com1"),
                                     "CLICKDECK_INI=" + (dir_ / "clickdeck.ini"),
                                     "CLICKDECK_DRIVE_C=" + (dir_ / "near")};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"/usr/bin/timeout", "120", GSZ_BINARY, "port", "1", "speed", "9600"});
    argv.insert(argv.end(), words.begin(), words.end());
    if (fileSizeLimit > 0)
      argv.insert(
          argv.begin(),
          {"sh", "-c", "ulimit -f " + std::to_string(fileSizeLimit) + " && exec \"$@\"", "sh"});
    return e2e::Run(argv, &status);
  }
  std::string Near(const std::string& name) const { return e2e::ReadFile(dir_ / ("near/" + name)); }
  std::string Far(const std::string& name) const { return e2e::ReadFile(dir_ / ("far/" + name)); }

  e2e::TempDir dir_;
  pid_t far_ = -1;
};

struct DownloadCase {
  const char* name;
  std::string sender;  // on the far side
  std::vector<std::string> words;
  std::string savedAs;
};

class GszDownloadTest : public GszTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(GszDownloadTest, ArrivesByteForByteWithoutOverwriting) {
  const DownloadCase& c = GetParam();
  std::string payload = Payload(256 * 1024, 3);
  dir_.Write("far/DATA.BIN", payload);
  dir_.Write("near/DATA.BIN", "an older file of the user's");
  StartFar(c.sender);
  int status = -1;
  std::string shown = Gsz(c.words, status);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_TRUE(Near(c.savedAs) == payload) << shown;
  EXPECT_EQ(Near("DATA.BIN"), "an older file of the user's");
  EXPECT_NE(shown.find("DATA.BIN  262,144 bytes  received"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DATA.BIN is saved as " + c.savedAs), std::string::npos) << shown;
  EXPECT_NE(shown.find("gsz: transfer complete: 1 file received, 262,144 bytes"), std::string::npos)
      << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, GszDownloadTest,
    ::testing::Values(
        DownloadCase{"Zmodem", "sz -b DATA.BIN", {"restrict", "rz", "-m"}, "DATA.BIN.0"},
        DownloadCase{"Ymodem", "sb -b -k DATA.BIN", {"rb"}, "DATA.BIN.0"},
        // The DOS name is the user's DATA.BIN, so it is kept too.
        DownloadCase{"Xmodem", "sx -b DATA.BIN", {"rx", "data.bin"}, "DATA.BIN.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line the terminal offers as a socket is claimed on its control pipe,
// carries the transfer and is given back; the device that COM1 names is
// not opened then.
TEST_F(GszTest, ALineOfferedAsASocketIsClaimedCarriesTheTransferAndIsGivenBack) {
  std::string payload = Payload(256 * 1024, 4);
  dir_.Write("far/DATA.BIN", payload);
  int pair[2], control[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
  fcntl(pair[0], F_SETFD, 0);  // the far side's socat has its own end only
  far_ = child::Spawn({"socat", "-lf", "/dev/null", "FD:" + std::to_string(pair[0]),
                       "SYSTEM:cd " + e2e::ShellQuote(dir_ / "far") + " && sz -b DATA.BIN"});
  close(pair[0]);
  fcntl(pair[1], F_SETFD, 0);
  fcntl(control[1], F_SETFD, 0);
  int status = -1;
  std::string shown = Gsz({"restrict", "rz", "-m"}, status,
                          {"COM1=/nonexistent/tty", "COM1_SOCKET=" + std::to_string(pair[1]),
                           "COM1_SOCKET_CONTROL=" + std::to_string(control[1])});
  close(pair[1]);
  close(control[1]);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_TRUE(Near("DATA.BIN") == payload) << shown;
  EXPECT_EQ(FarStatus(), 0);
  char words[8] = {};
  EXPECT_EQ(read(control[0], words, sizeof words), 2);
  EXPECT_STREQ(words, "CR") << "claimed, then given back";
  close(control[0]);
}

TEST_F(GszTest, UploadSendsTheTypedPathAndThePatternsMatchesThroughTheDriveMapping) {
  std::string one = Payload(100000, 5), two = Payload(3000, 6), three = Payload(1, 7);
  dir_.Write("near/OUT/news.zip", one);
  dir_.Write("near/UPTEMP/A.ZIP", two);
  dir_.Write("near/UPTEMP/B.TXT", three);
  StartFar("rz -b -y");
  int status = -1;
  std::string shown = Gsz({"sz", "-m", "C:\\OUT\\NEWS.ZIP", "c:\\uptemp\\*.*"}, status);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_EQ(FarStatus(), 0);
  EXPECT_TRUE(Far("news.zip") == one);
  EXPECT_TRUE(Far("A.ZIP") == two);
  EXPECT_TRUE(Far("B.TXT") == three);
  EXPECT_NE(shown.find("3 files sent, 103,001 bytes"), std::string::npos) << shown;
}

TEST_F(GszTest, PatternThatMatchesNothingSendsNothingAndStopsTheFarSide) {
  StartFar("rz -b -y");
  int status = -1;
  std::string shown = Gsz({"sz", "-m", "c:\\uptemp\\*.*", "C:\\GONE.ZIP"}, status);
  EXPECT_EQ(status, 1) << shown;
  EXPECT_NE(shown.find("C:\\GONE.ZIP: no such file"), std::string::npos) << shown;
  EXPECT_NE(shown.find("nothing to send"), std::string::npos) << shown;
  EXPECT_NE(FarStatus(10), -1) << "the far side's rz was left waiting";
  EXPECT_TRUE(fs::is_empty(dir_ / "far"));
}

TEST_F(GszTest, XmodemSendsTheFirstFileOnly) {
  dir_.Write("near/UPTEMP/A.ZIP", "first");
  dir_.Write("near/UPTEMP/B.ZIP", "second");
  StartFar("rx -b -c got.bin");
  int status = -1;
  std::string shown = Gsz({"sx", "c:\\uptemp\\*.*"}, status);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_EQ(FarStatus(), 0);
  EXPECT_EQ(Far("got.bin").substr(0, 5), "first");
  EXPECT_NE(shown.find("XMODEM carries one file: c:\\uptemp\\B.ZIP is not sent"), std::string::npos)
      << shown;
}

using file_tree::Tree;

mode_t Umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

struct HostileCase {
  const char* name;
  std::function<void(const e2e::TempDir&)> prepare;  // near/ and outside/ as the user has them
  std::string sender;                                // in far/
  std::string sent;                                  // far/ file that is sent
  std::string savedAs;                               // the new entry of near/, "" for none
};

class GszHostileTest : public GszTest, public ::testing::WithParamInterface<HostileCase> {};

// A board may name any file, resume over one, send a name with control
// bytes or a folder part: whatever it does, every entry that was there
// stays as it was, nothing appears outside or in a folder, and a new file
// arrives whole under a free name, with the user's usual mode.
TEST_P(GszHostileTest, NothingThereChangesAndTheNewFileArrivesUnderAFreeName) {
  const HostileCase& c = GetParam();
  fs::create_directories(dir_ / "outside");
  dir_.Write("outside/target.txt", "the user's file outside");
  dir_.Write("near/zvt.cfg", "9600\r\n1\r\nATZ\r\nATH0\r\nBob\r\n");
  c.prepare(dir_);
  dir_.Write("far/" + c.sent, "sent by the board " + std::string(c.name));
  fs::permissions(dir_ / ("far/" + c.sent), fs::perms::owner_all);
  auto near = Tree(dir_ / "near");
  auto outside = Tree(dir_ / "outside");
  StartFar(c.sender);
  int status = -1;
  std::string shown = Gsz({"restrict", "rz", "-m"}, status);
  StopFar();
  auto after = Tree(dir_ / "near");
  if (!c.savedAs.empty()) {
    ASSERT_TRUE(after.count(c.savedAs)) << shown;
    EXPECT_EQ(after[c.savedAs], "file " + e2e::ReadFile(dir_ / ("far/" + c.sent)));
    struct stat st {};
    lstat((dir_ / ("near/" + c.savedAs)).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~Umask());
    after.erase(c.savedAs);
  }
  EXPECT_EQ(after, near) << shown;
  EXPECT_EQ(Tree(dir_ / "outside"), outside);
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_.path()))
    if (e.path().filename().string().rfind(".gsz-", 0) == 0) beside.push_back(e.path());
  EXPECT_TRUE(beside.empty()) << "the staging folder is left";
}

void Nothing(const e2e::TempDir&) {}

INSTANTIATE_TEST_SUITE_P(
    Senders, GszHostileTest,
    ::testing::Values(
        HostileCase{"ResumeOverTheSettings", Nothing, "sz -b -r zvt.cfg", "zvt.cfg", "zvt.cfg.0"},
        HostileCase{"ResumeOverTheDialingDirectory",
                    [](const e2e::TempDir& d) { d.Write("near/DIALER.ZVX", "30 entries"); },
                    "sz -b -r DIALER.ZVX", "DIALER.ZVX", "DIALER.ZVX.0"},
        HostileCase{"NameInAnotherCase",
                    [](const e2e::TempDir& d) { d.Write("near/readme.txt", "mine"); },
                    "sz -b README.TXT", "README.TXT", "README.TXT.0"},
        HostileCase{"SymbolicLinkThere",
                    [](const e2e::TempDir& d) {
                      fs::create_symlink("../outside/target.txt", d / "near/LINK.TXT");
                    },
                    "sz -b LINK.TXT", "LINK.TXT", "LINK.TXT.0"},
        HostileCase{"DanglingLinkThere",
                    [](const e2e::TempDir& d) {
                      fs::create_symlink("../outside/ghost.txt", d / "near/GHOST.TXT");
                    },
                    "sz -b GHOST.TXT", "GHOST.TXT", "GHOST.TXT.0"},
        HostileCase{"FifoThere",
                    [](const e2e::TempDir& d) { mkfifo((d / "near/PIPE.BIN").c_str(), 0600); },
                    "sz -b PIPE.BIN", "PIPE.BIN", "PIPE.BIN.0"},
        HostileCase{"IntoALinkedFolder",
                    [](const e2e::TempDir& d) {
                      fs::create_symlink("../outside", d / "near/LINKDIR");
                      fs::create_directories(d / "far/LINKDIR");
                    },
                    "sz -b -f LINKDIR/x.txt", "LINKDIR/x.txt", ""},
        HostileCase{"IntoAFolder",
                    [](const e2e::TempDir& d) {
                      fs::create_directories(d / "near/UPTEMP");
                      fs::create_directories(d / "far/UPTEMP");
                    },
                    "sz -b -f UPTEMP/PLANTED.TXT", "UPTEMP/PLANTED.TXT", ""},
        HostileCase{"UpAndOut", Nothing, "mkdir -p deep && cd deep && sz -b -f ../x", "x", ""},
        HostileCase{"AbsolutePath", Nothing, "sz -b -f \"$PWD/y\"", "y", ""},
        HostileCase{"NewlineAndEscapeInTheName", Nothing, "sz -b A*B*C",
                    "A\n\x1b[2JB\x1b"
                    "C",
                    "A__[2JB_C"},
        HostileCase{"DotFile", Nothing, "sz -b .profile", ".profile", ""},
        HostileCase{"AProgram", Nothing, "sz -b GSZ", "GSZ", "GSZ"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  std::string sender;
  int fileSizeLimit;   // ulimit -f for gsz (512-byte blocks), 0 for none
  std::string reason;  // what the summary says
};

class GszBrokenTest : public GszTest, public ::testing::WithParamInterface<BrokenCase> {};

// A transfer that breaks off ends soon, says why, and keeps what arrived as
// NAME.partial (lrzsz itself removes it after a cancel or a failed write);
// no core file is left.
TEST_P(GszBrokenTest, EndsSoonAndKeepsWhatArrivedAsAPartialFile) {
  const BrokenCase& c = GetParam();
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 256 << 20);  // sparse: no disk needed
  StartFar(c.sender);
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  std::string shown = Gsz({"restrict", "rz", "-m"}, status, {}, c.fileSizeLimit);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(status, 0) << shown;
  EXPECT_LT(seconds, 15) << shown;
  EXPECT_NE(shown.find("transfer not complete (" + c.reason), std::string::npos) << shown;
  EXPECT_NE(shown.find("are kept as BIG.BIN.partial"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("double free"), std::string::npos) << shown;
  std::error_code ec;
  auto kept = fs::file_size(dir_ / "near/BIG.BIN.partial", ec);
  EXPECT_GT(kept, 0u);
  if (c.fileSizeLimit > 0) {
    EXPECT_LE(kept, c.fileSizeLimit * 512u);
  }
  EXPECT_FALSE(fs::exists(dir_ / "near/BIG.BIN"));
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    EXPECT_NE(e.path().filename().string().substr(0, 4), "core") << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, GszBrokenTest,
    ::testing::Values(
        // An interrupted sz sends the cancel sequence (Ctrl-X) as a remote
        // does, and the board stays on the line.
        BrokenCase{"SenderCancels",
                   "exec 3<&0; sz -b BIG.BIN <&3 & sleep 0.5; kill -TERM $!; wait; sleep 3",
                   0, "the far side cancelled"},
        BrokenCase{"SenderDies", "timeout -s KILL 0.5 sz -b BIG.BIN", 0, "the carrier was lost"},
        BrokenCase{"FileSizeLimit", "sz -b BIG.BIN", 2048,
                   "the file reached the file size limit of 1,048,576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// XMODEM and YMODEM send whole blocks: the report is the file's own size.
TEST_F(GszTest, AnUploadReportsTheFilesOwnSize) {
  struct Case {
    std::string receiver;
    std::vector<std::string> words;
  } cases[] = {{"rb -b -y", {"sb", "C:\\OUT\\ODD.BIN"}},
               {"rx -b -c ODD.BIN", {"sx", "C:\\OUT\\ODD.BIN"}}};
  dir_.Write("near/OUT/ODD.BIN", Payload(27019, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    StartFar(c.receiver);
    int status = -1;
    std::string shown = Gsz(c.words, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(FarStatus(), 0);
    EXPECT_NE(shown.find("ODD.BIN  27,019 bytes  sent"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1 file sent, 27,019 bytes"), std::string::npos) << shown;
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> words;
  int status;
  std::string message;
};

class GszFailureTest : public GszTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GszFailureTest, ClearMessageAndItsOwnStatus) {
  const FailureCase& c = GetParam();
  int status = -1;
  std::string shown = Gsz(c.words, status, c.environment);
  EXPECT_EQ(status, c.status) << shown;
  EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GszFailureTest,
    ::testing::Values(
        FailureCase{"UnknownCommand", {}, {"kermit", "X"}, 2, "unknown transfer command"},
        FailureCase{"NoComPort", {"COM1="}, {"rb"}, 3, "COM1 is not set"},
        FailureCase{"PortThatCannotOpen", {"COM1=/nonexistent/tty"}, {"rb"}, 3, "/nonexistent/tty"},
        FailureCase{"NoLrzsz", {"PATH=/nonexistent"}, {"rb"}, 4, "lrzsz's rb is not installed"},
        FailureCase{"BadSetting",
                    {"CLICKDECK_MODEM_PACE=sometimes"},
                    {"rb"},
                    2,
                    "bad value \"sometimes\" for CLICKDECK_MODEM_PACE"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TracedCase {
  const char* name;
  std::string sender;
  bool succeeds;
  std::vector<std::string> lines;  // the starts of gsz's trace lines, in order
};

class GszTraceTest : public GszTest, public ::testing::WithParamInterface<TracedCase> {};

// With CLICKDECK_TRACE gsz tells what it got, the line, lrzsz's run and its
// end, each file and the result, and its exit status.
TEST_P(GszTraceTest, TracesItsRunAndTheResult) {
  const TracedCase& c = GetParam();
  dir_.Write("far/DATA.BIN", Payload(100000, 9));
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 256 << 20);  // sparse: no disk needed
  StartFar(c.sender);
  int status = -1;
  std::string shown =
      Gsz({"restrict", "rz", "-m"}, status, {"CLICKDECK_TRACE=" + (dir_ / "trace.txt")});
  EXPECT_EQ(status == 0, c.succeeds) << shown;
  std::vector<trace_file::Line> lines = trace_file::Read(dir_ / "trace.txt");
  std::vector<trace_file::Wanted> wanted;
  for (const std::string& line : c.lines) wanted.push_back({"gsz", line});
  EXPECT_EQ(trace_file::InOrder(lines, wanted), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GszTraceTest,
    ::testing::Values(
        TracedCase{"Complete",
                   "sz -b DATA.BIN",
                   true,
                   {"trace: on; settings from ", "got: port 1 speed 9600 restrict rz -m",
                    "the line: ", "runs rz -b -R -R -E -vv in ", "rz ended with status 0",
                    "file DATA.BIN complete, 100000 of 100000 bytes",
                    "DATA.BIN saved as DATA.BIN, 100000 bytes",
                    "transfer complete: 1 file received, 100,000 bytes in ", "exit status 0",
                    "trace: off"}},
        TracedCase{
            "SenderDies",
            "timeout -s KILL 0.5 sz -b BIG.BIN",
            false,
            {"got: ", "runs rz ", "rz ended with status ", "file BIG.BIN incomplete, ",
             "BIG.BIN saved as BIG.BIN.partial (partial), ",
             "transfer not complete (the carrier was lost): 0 files received", "exit status "}}),
    [](const auto& info) { return std::string(info.param.name); });

// The terminal and the gsz it runs trace to one file: each write holds whole
// lines, so a line of one is never cut by a line of the other.
TEST_F(GszTest, TheLinesOfTwoProcessesInOneTraceNeverMix) {
  std::string path = dir_ / "trace.txt";
  Settings settings;
  settings.trace = path;
  std::string error;
  ASSERT_TRUE(TraceStart(settings, "clickdeck", error)) << error;
  std::string ours(1500, 'p'), theirs(1500, 'g');
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        Trace("ours ", t, " ", i, " ", ours);
        if (i % 50 == 0) usleep(1000);
      }
    });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int run = 0; run < 4; ++run) {
        int status = -1;
        Gsz({theirs}, status);  // not a command: gsz traces it and ends
      }
    });
  for (std::thread& thread : threads) thread.join();
  TraceStop();
  int ourLines = 0, theirLines = 0;
  for (const trace_file::Line& line : trace_file::Read(path)) {
    ASSERT_TRUE(line.wellFormed) << line.whole.substr(0, 200);
    if (line.text.rfind("ours ", 0) == 0) {
      EXPECT_EQ(line.text.substr(line.text.size() - ours.size()), ours);
      ++ourLines;
    } else if (line.text.rfind("got: ", 0) == 0) {
      EXPECT_EQ(line.text, "got: port 1 speed 9600 " + theirs);
      ++theirLines;
    }
  }
  EXPECT_GT(ourLines, 0);
  EXPECT_EQ(theirLines, 12);
}
}  // namespace
