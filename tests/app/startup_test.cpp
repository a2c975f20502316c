/*
 * Runs the terminal's start-up on a headless machine and checks how it ends and what it leaves
 * behind. A test sets options and files, then calls RunStartUp, which gives -1 once the main loop
 * is reached and the exit code otherwise; screen rows, logged splash runs, modem bytes and UART
 * ports show the rest. Options must be set before the machine starts, so Restart builds a new one,
 * and files are prepared after it because it brings a new directory. The adapter and mouse are
 * checked first, then the two pictures and the dialing directory in turn.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/ports.h"
#include "platform/textprint.h"
#include "serial/com.h"
#include "support/skip.h"
#include "terminal_fixture.h"

namespace {
const std::vector<std::string> kAdapterLines = {
    " Sorry ......... Clickdeck Requires  VGA because it operates",
    "                 in 50 line  color mode", "                 VGA MONO may or may not work"};

const std::vector<std::string> kNoMouseLines = {
    " Sorry......... Clickdeck Requires that a working mouse and",
    "                mouse driver is active. > note   this program",
    "                is not designed to run in Windows . If Windows",
    "                is running then this program may or may not run",
    "                because Windows has an internal Mouse Driver that",
    "                does not use or changes Int 33 ( the normal mouse",
    "                interupt). If you use an external mouse driver in",
    "                your Config.sys then this program May function",
    "                Another known problem is How WINDOWS accesses the",
    "                serial ports, flakey at best so be warned that ",
    "                This program may crash under a windows envoirment",
    "                Hey, Not our fault, please complain to Microsoft",
    "                ANY KEY TO CONTINUE"};

// Screen rows come back 80 columns wide, so expected lines are filled with blanks to match; Row80
// also cuts a longer line at column 80.
std::vector<std::string> Padded(std::vector<std::string> lines) {
  for (std::string& line : lines) line = Row80(line);
  return lines;
}

// Makes a directory read-only for as long as it lives: by its mode, or for
// root (whom modes do not stop) by the immutable flag where the file system
// has one.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(const std::string& path) : path_(path) {
    chmod(path.c_str(), 0555);
    // For an ordinary user the mode is enough; fd_ then stays -1 and the destructor has just the
    // mode to put back.
    if (!Writable()) return;
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      // A refusal is not reported here; held() finds out by trying to write.
      ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
  }
  // Clears the flag before restoring the mode, since an immutable directory refuses chmod. Both
  // must be done before the fixture's TearDown deletes the tree.
  ~ReadOnlyDirectory() {
    if (fd_ >= 0) {
      int flags = 0;
      if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      close(fd_);
    }
    chmod(path_.c_str(), 0755);
  }
  bool held() const { return !Writable(); }

 private:
  // Creates a real file instead of reading the mode bits, which do not hold root back, and removes
  // it at once so that it stays out of the test's files.
  bool Writable() const {
    std::string probe = path_ + "/.probe";
    int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  }
  std::string path_;
  int fd_ = -1;
};

class StartUpTest : public TerminalTest {
 protected:
  HeadlessOptions Options() override { return options_; }
  // Replaces the machine that gtest's own SetUp call started. options_ has to change before SetUp,
  // which reads it through Options(). runs_ survives, so a loop that counts runs per case clears
  // it itself.
  void Restart(const HeadlessOptions& options) {
    TearDown();
    options_ = options;
    SetUp();
  }
  // The splash runs, each with what lay on disk while it ran.
  void WatchSplashRuns() {
    HeadlessOnExec([this](const std::string& line) {
      // The marks tell a rename from a mere command line: "zv11s.exe /FAD /W5 [zv11s.exe]" means
      // the file really had that name during the run.
      runs_.push_back(line + (Exists("zv11s.exe") ? " [zv11s.exe]" : "") +
                      (Exists("zv12s.exe") ? " [zv12s.exe]" : ""));
      return 0;
    });
  }
  HeadlessOptions options_;
  std::vector<std::string> runs_;
};
}  // namespace

TEST_F(StartUpTest, AdapterAndMouseFailuresPrintTheirLinesAndEnd) {
  struct Case {
    const char* name;
    bool colour, mouse;
    // The version message prints the minor number in decimal: 0x10 comes out as 16, hence "7 .
    // 16".
    int major, minor;
    std::vector<std::string> lines;
  } cases[] = {
      {"monochrome", false, true, 8, 0x20, kAdapterLines},
      {"no mouse", true, false, 8, 0x20, kNoMouseLines},
      {"driver 7.10",
       true,
       true,
       7,
       0x10,
       {"Sorry....", "         Mouse driver must be version 8.2 or higher  ",
        "         older mouse versions will not perform in 50 line mode",
        "         and will only track to 25 line mode, missing the last",
        "         half of the screen", "         Please install the new mouse driver",
        "         Your mouse version is  7 . 16 "}},
  };
  for (const Case& c : cases) {
    HeadlessOptions options;
    options.settings.videoColors = c.colour ? "auto" : "mono";
    options.settings.mouse = c.mouse ? "auto" : "none";
    options.settings.mouseMajor = c.major;
    options.settings.mouseMinor = c.minor;
    Restart(options);
    // With all files in place, a failed start can only come from the adapter or the mouse.
    PrepareFiles();
    WatchSplashRuns();
    HeadlessKey("x", 30);  // only the no-mouse message waits for it
    EXPECT_EQ(RunStartUp(), kStartUpFailedExit) << c.name;
    EXPECT_EQ(Rows(1, static_cast<int>(c.lines.size())), Padded(c.lines)) << c.name;
    // Not cleared between cases: no case may reach a splash run, so these checks have to come
    // before the first picture.
    EXPECT_TRUE(runs_.empty()) << c.name;
    // HeadlessNow counts microseconds, so this is the 30 seconds at which the key arrives. The
    // other two messages must end the program earlier.
    bool waited = HeadlessNow() >= 30'000'000;
    EXPECT_EQ(waited, !c.mouse) << c.name;
  }
}

// The accepting side of the version check: 8 with minor 0 reaches the main loop, while 7 with
// minor 0x10 is refused above.
TEST_F(StartUpTest, MouseDriverEightZeroPasses) {
  HeadlessOptions options;
  options.settings.mouseMajor = 8;
  options.settings.mouseMinor = 0;
  Restart(options);
  PrepareFiles();
  EXPECT_EQ(RunStartUp(), -1);
}

TEST_F(StartUpTest, MissingFilesEndWithTheirMessage) {
  // In place of a file: nothing, or what is no plain file (the open would
  // wait for a FIFO's writer), which the message then names.
  enum Stand { kNothing, kFifo, kFolder };
  struct Case {
    const char* missing;
    Stand stand;
    std::vector<std::string> lines;
    // Pictures run before the failure, which pins the order: zv11s is checked and run, then zv12s,
    // then DIALER.ZVX is looked for. A missing zv12s therefore gives 1.
    size_t splashRuns;
  } cases[] = {
      {"zv11s",
       kNothing,
       {" Files are missing", " This program requires file ZV11s  to be in the current directory",
        "", ""},
       0},
      {"zv12s",
       kNothing,
       {" Files are missing", " This program requires file ZV12s  to be in the current directory",
        "", ""},
       1},
      {"DIALER.ZVX",
       kNothing,
       {" Files are missing",
        " This program requires file DIALER.ZVX  to be in the current directory",
        "THIS IS YOUR DIALING DIRECTORY", ""},
       2},
      {"DIALER.ZVX",
       kFifo,
       {" Files are missing",
        " This program requires file DIALER.ZVX  to be in the current directory",
        "THIS IS YOUR DIALING DIRECTORY", "",
        " DIALER.ZVX here is not a plain file: a folder, a FIFO or a device"},
       2},
      {"zv11s",
       kFifo,
       {" Files are missing", " This program requires file ZV11s  to be in the current directory",
        "", "", " ZV11s here is not a plain file: a folder, a FIFO or a device"},
       0},
      {"zv12s",
       kFolder,
       {" Files are missing", " This program requires file ZV12s  to be in the current directory",
        "", "", " ZV12s here is not a plain file: a folder, a FIFO or a device"},
       1},
  };
  for (const Case& c : cases) {
    Restart({});
    PrepareFiles();
    std::filesystem::remove(PathOf(c.missing));
    if (c.stand == kFifo) ASSERT_EQ(mkfifo(PathOf(c.missing).c_str(), 0644), 0);
    if (c.stand == kFolder) std::filesystem::create_directory(PathOf(c.missing));
    // Restart keeps this log, and the count below is for one case.
    runs_.clear();
    WatchSplashRuns();
    EXPECT_EQ(RunStartUp(), kStartUpFailedExit) << c.missing;
    EXPECT_EQ(Rows(1, static_cast<int>(c.lines.size())), Padded(c.lines)) << c.missing;
    EXPECT_EQ(runs_.size(), c.splashRuns) << c.missing;
    // A picture that ran has its old name back before the next check.
    EXPECT_FALSE(Exists("zv11s.exe"));
    EXPECT_FALSE(Exists("zv12s.exe"));
    // Where zv11s itself is the missing file there is no picture to find again.
    if (std::string(c.missing) != "zv11s") {
      EXPECT_TRUE(Exists("zv11s"));
    }
  }
}

TEST_F(StartUpTest, SplashPicturesRunUnderTheirExeNamesAndGetTheirNamesBack) {
  PrepareFiles();
  WatchSplashRuns();
  EXPECT_EQ(RunStartUp(), -1);
  // The second entry lacks the zv11s.exe mark, so the first picture had its old name back before
  // the second started.
  EXPECT_EQ(runs_, (std::vector<std::string>{"zv11s.exe /FAD /W5 [zv11s.exe]",
                                             "zv12s.exe /FAD /W5 [zv12s.exe]"}));
  EXPECT_TRUE(Exists("zv11s"));
  EXPECT_TRUE(Exists("zv12s"));
  EXPECT_FALSE(Exists("zv11s.exe"));
}

TEST_F(StartUpTest, ALeftOverExeIsNeitherRunNorTouchedAndThePictureShowsUnderItsOwnName) {
  PrepareFiles();
  WriteFile("zv11s.exe", "left over");  // a board's download, say
  WatchSplashRuns();
  EXPECT_EQ(RunStartUp(), -1);
  // With zv11s.exe taken, the first picture runs unrenamed; the mark in both entries is the
  // left-over file. The second picture's name is free, so it is renamed as usual.
  EXPECT_EQ(runs_, (std::vector<std::string>{"zv11s /FAD /W5 [zv11s.exe]",
                                             "zv12s.exe /FAD /W5 [zv11s.exe] [zv12s.exe]"}));
  // Contents are compared because both names would still exist if the two files had been swapped
  // or overwritten.
  EXPECT_EQ(ReadFile("zv11s"), "splash one");
  EXPECT_EQ(ReadFile("zv11s.exe"), "left over");
  EXPECT_TRUE(Exists("zv12s"));
}

TEST_F(StartUpTest, AReadOnlyWorkingDirectoryShowsThePicturesUnderTheirOwnNames) {
  PrepareFiles();
  // Comes after PrepareFiles, which has to write here, and is undone at the end of the test body,
  // before TearDown.
  ReadOnlyDirectory readOnly(root_);
  if (!readOnly.held()) SKIP_OR_FAIL_UNDER_CI() << "cannot make a directory read-only here";
  WatchSplashRuns();
  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_EQ(runs_, (std::vector<std::string>{"zv11s /FAD /W5", "zv12s /FAD /W5"}));
}

TEST_F(StartUpTest, SendsTheInitStringThenAtv1AndSetsUpThePort) {
  PrepareFiles();
  EXPECT_EQ(RunStartUp(), -1);
  RunPasses(0.5);
  // ATZ is the third line of the fixture's zvt.cfg and ends in a bare CR; atv1 follows with CR and
  // LF.
  EXPECT_EQ(Sent(), "ATZ\ratv1\r\n");
  EXPECT_EQ(Terminal.StatusText, "COM1:9600,N,8,1");
  EXPECT_EQ(InPortByte(0x3FB), 0x03);         // no parity, 8 data bits, 1 stop bit
  EXPECT_EQ(InPortByte(0x3FC) & 0x0B, 0x0B);  // DTR, RTS, OUT2
  // Bit 7 of the line control register turns 0x3F8 into the low byte of the speed divisor; it is
  // cleared again below so that 0x3F8 carries data.
  OutPortByte(0x3FB, 0x83);
  EXPECT_EQ(InPortByte(0x3F8), 12);  // 115200 / 9600
  OutPortByte(0x3FB, 0x03);
}

TEST_F(StartUpTest, PortThreeIsCom3AtItsAddressIrqAndVector) {
  HeadlessOptions options;
  // The list counts from 0, so its third entry is COM3, here the sole port with a modem.
  options.settings.com = {"none", "none", "script", "none"};
  Restart(options);
  PrepareFiles();
  // Overwrites the zvt.cfg that PrepareFiles wrote, so it must follow it; the second line picks
  // the port.
  WriteFile("zvt.cfg", "2400\r\n3\r\nATZ\r\nATH0\r\nBob\r\n");
  EXPECT_EQ(RunStartUp(), -1);
  RunPasses(0.5);
  EXPECT_EQ(Sent(3), "ATZ\ratv1\r\n");
  // Hardware interrupts 0 to 7 use vectors from 8 on, so IRQ 4 is 0x0C.
  EXPECT_EQ(DosGetVector(0x0C), HandlerAddress(ComInterrupt));
  EXPECT_EQ(InPortByte(0x21) & 0x10, 0);  // IRQ 4 unmasked
  // COM3 starts at 0x3E8, and its line control register is 3 further on.
  EXPECT_EQ(InPortByte(0x3EB), 0x03);
}

TEST_F(StartUpTest, APortWithoutAUartLeavesTheTerminalOfflineAndSilent) {
  HeadlessOptions options;
  options.settings.com = {"none", "none", "none", "none"};
  Restart(options);
  PrepareFiles();
  EXPECT_EQ(RunStartUp(), -1);
  RunPasses(2.5);
  // substr counts from 0: these are columns 60 to 66.
  EXPECT_EQ(HeadlessRowText(50).substr(59, 7), "Offline");
  HeadlessType("hello\r");
  RunPasses(1);
  // Typing with no UART to take the bytes must neither stall the passes nor ask to quit.
  EXPECT_EQ(Terminal.QuitRequested, 0);
}

TEST_F(StartUpTest, ShutDownDropsDtrClosesThePortAndGoesBackTo25Rows) {
  PrepareFiles();
  EXPECT_EQ(RunStartUp(), -1);
  // ShutDown leaves through the end handler, which throws ProgramEnded; -1 would remain if it
  // simply returned.
  int code = -1;
  try {
    ShutDown();
  } catch (const ProgramEnded& ended) {
    code = ended.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(InPortByte(0x3FC) & 0x01, 0);    // DTR off
  EXPECT_EQ(InPortByte(0x21) & 0x10, 0x10);  // the IRQ line masked again
  EXPECT_EQ(TextRows(), 25);
}
