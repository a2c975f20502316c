// gsz as the terminal runs it: the port is a pseudo-terminal in COM1 whose
// far side runs Debian's lrzsz (under socat), drive C is a directory of the
// test's and the files go through the DOS names of the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "e2e/tmux_harness.h"
#include "support/child_process.h"
#include "support/skip.h"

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
  // gsz with the words, in the near directory, drive C being that directory.
  std::string Gsz(const std::vector<std::string>& words, int& status,
                  const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {"env",
                                     "-C",
                                     dir_ / "near",
                                     "COM1=" + (dir_ / "com1"),
                                     "CLICKDECK_INI=" + (dir_ / "clickdeck.ini"),
                                     "CLICKDECK_DRIVE_C=" + (dir_ / "near")};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"/usr/bin/timeout", "120", GSZ_BINARY, "port", "1", "speed", "9600"});
    argv.insert(argv.end(), words.begin(), words.end());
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
  EXPECT_NE(shown.find(c.savedAs + "  262,144 bytes  received"), std::string::npos) << shown;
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

// A remote that names files outside the download directory gets nothing
// written there, and a program it sends arrives as a plain file.
TEST_F(GszTest, RemoteCannotWriteOutsideTheDirectoryNorSendAProgram) {
  fs::create_directories(dir_ / "far/deep");
  dir_.Write("far/x", "escape");
  dir_.Write("far/GSZ", "#!/bin/sh\necho pwned\n");
  fs::permissions(dir_ / "far/GSZ", fs::perms::owner_all);
  struct Case {
    std::string sender;
    bool completes;
  } cases[] = {{"cd deep && sz -b -f ../x", false},
               {"sz -b -f " + (dir_ / "far/x"), false},
               {"sz -b GSZ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    StartFar(c.sender);
    int status = -1;
    std::string shown = Gsz({"restrict", "rz", "-m"}, status);
    EXPECT_EQ(status == 0, c.completes) << shown;
    StopFar();  // a refused sender waits long for an answer
  }
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_EQ(e2e::ReadFile(dir_ / "far/x"), "escape");
  std::vector<std::string> near;
  for (const auto& e : fs::directory_iterator(dir_ / "near")) near.push_back(e.path().filename());
  std::sort(near.begin(), near.end());
  EXPECT_EQ(near, (std::vector<std::string>{"GSZ", "UPTEMP"}));
  EXPECT_EQ(Near("GSZ"), "#!/bin/sh\necho pwned\n");
  EXPECT_EQ(fs::status(dir_ / "near/GSZ").permissions() &
                (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
}

TEST_F(GszTest, SenderThatCancelsEndsTheTransferAtOnce) {
  // Half a second into a quarter of a gigabyte the sender is interrupted: it
  // sends the cancel sequence (Ctrl-X) as a remote does.
  dir_.Write("far/BIG.BIN", "");
  fs::resize_file(dir_ / "far/BIG.BIN", 256 << 20);  // sparse: no disk needed
  StartFar("sz -b BIG.BIN & sleep 0.5; kill -INT $!; wait");
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  std::string shown = Gsz({"restrict", "rz", "-m"}, status);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(status, 0) << shown;
  EXPECT_LT(seconds, 30) << shown;
  EXPECT_NE(shown.find("transfer not complete"), std::string::npos) << shown;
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
}  // namespace
