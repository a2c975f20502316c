/*
 * Tests copying, existence checks, drive probes and free space through DOS names, on a drive C:
 * that lies in a host directory. Files are written and read back on the host side under root_, so
 * the operations are checked from outside. The fixture puts a counting handler on the
 * critical-error vector before each test; afterwards the vector must hold that handler again and
 * the count must still be zero, even where a test touches the empty drive A:.
 */
#include "transfer/disk_ops.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/disk.h"
#include "support/headless_fixture.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"

namespace {
namespace fs = std::filesystem;

int g_previousHandlerCalls = 0;
void PreviousHandler(Registers& regs) {
  ++g_previousHandlerCalls;
  regs.set_al(3);  // fail
}

// Drive C: in a temporary directory; the program's own critical-error
// handler is in place before every operation and must be back after it.
class DiskOpsTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The counter is global and would otherwise carry calls over from an earlier test.
    g_previousHandlerCalls = 0;
    previous_ = HandlerAddress(PreviousHandler);
    DosSetVector(0x24, previous_);
  }
  void TearDown() override {
    EXPECT_EQ(DosGetVector(0x24), previous_) << "the guard was left installed";
    EXPECT_EQ(g_previousHandlerCalls, 0) << "a critical error reached the old handler";
    HeadlessTest::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // operation opens it.
    std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  FarAddress previous_;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second Test base
// beside the fixture's own.
class CopySizeTest : public DiskOpsTest, public ::testing::WithParamInterface<int> {};

TEST_P(CopySizeTest, CopiesEveryByteAndTheDate) {
  std::string bytes;
  // The pattern repeats after 251 bytes, which does not divide 2048: the second block starts 2048
  // mod 251 = 40 steps further on, so a repeated or swapped block shows.
  for (int i = 0; i < GetParam(); ++i) bytes.push_back(static_cast<char>(i * 31 % 251));
  Write("source.bin", bytes);
  // 3 March 2001, 14:15:16 local time
  struct tm when = {};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 2 mean March 2001.
  when.tm_year = 101;
  when.tm_mon = 2;
  when.tm_mday = 3;
  when.tm_hour = 14;
  when.tm_min = 15;
  // DOS file times count in steps of two seconds, so an even second can come back exactly.
  when.tm_sec = 16;
  when.tm_isdst = -1;
  time_t stamp = mktime(&when);
  auto fileTime =
      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(stamp));
  // Set after the file is written, since writing would replace the date.
  fs::last_write_time(root_ + "/source.bin", fileTime);
  // For the 0 and 1 byte copies, any old contents left behind would show as a longer file.
  Write("target.bin", "old contents that are longer than some of the copies");
  int result = -1;
  DiskCopyFile("C:\\SOURCE.BIN", "C:\\TARGET.BIN", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read("target.bin"), bytes);
  EXPECT_EQ(fs::last_write_time(root_ + "/target.bin"), fileTime);
}

// The sizes lie on and beside multiples of 2048; 10000 is four such blocks and 1808 bytes.
INSTANTIATE_TEST_SUITE_P(BlockEdges, CopySizeTest,
                         ::testing::Values(0, 1, 2047, 2048, 2049, 4096, 4097, 10000));

TEST_F(DiskOpsTest, CopyFailures) {
  Write("source.bin", "data");
  int result = 0;
  DiskCopyFile("", "C:\\T.BIN", result);
  EXPECT_EQ(result, 2);
  DiskCopyFile("C:\\SOURCE.BIN", "", result);
  EXPECT_EQ(result, 2);
  DiskCopyFile("C:\\MISSING.BIN", "C:\\T.BIN", result);
  EXPECT_EQ(result, dos_error::kFileNotFound);
  // A missing source must be noticed before the target is created.
  EXPECT_FALSE(fs::exists(root_ + "/t.bin"));
  DiskCopyFile("C:\\SOURCE.BIN", "C:\\NOWHERE\\T.BIN", result);
  EXPECT_EQ(result, dos_error::kPathNotFound);
  EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
  DiskCopyFile("C:\\SOURCE.BIN", "A:\\T.BIN", result);  // no disk in A:
  EXPECT_EQ(result, dos_error::kNotReady);
}

TEST_F(DiskOpsTest, LongNamesAreCutTo79Characters) {
  std::string dir(70, 'd');
  fs::create_directories(root_ + "/" + dir);
  Write(dir + "/abcdefgh", "x");
  int result = 0;
  // "C:\" + 70 + "\" + 8 = 82 characters: only "C:\ddd...\abcde" (79) reaches DOS.
  std::string name = "C:\\" + dir + "\\abcdefgh";
  // The file with the full name exists, yet the answer is no, because the cut name ends in abcde
  // and that file comes later.
  DiskFileExists(name, result);
  EXPECT_EQ(result, 0);
  Write(dir + "/abcde", "y");
  DiskFileExists(name, result);
  EXPECT_EQ(result, -1);
  // The zero byte is added as a counted string, since a literal converted to std::string would end
  // there.
  DiskFileExists(std::string("C:\\") + dir + "\\abcde" + std::string(1, '\0') + "junk", result);
  EXPECT_EQ(result, -1);  // a name ends at its first zero byte
}

TEST_F(DiskOpsTest, FileExists) {
  Write("here.txt", "x");
  fs::create_directories(root_ + "/folder");
  // Starts at 1, which is neither answer: -1 means yes and 0 means no.
  int result = 1;
  DiskFileExists("C:\\HERE.TXT", result);
  EXPECT_EQ(result, -1);
  DiskFileExists("here.txt", result);
  EXPECT_EQ(result, -1);
  DiskFileExists("C:\\H*.TXT", result);  // a pattern cannot be opened
  EXPECT_EQ(result, 0);
  DiskFileExists("C:\\HERE.TX?", result);
  EXPECT_EQ(result, 0);
  DiskFileExists("C:\\FOLDER", result);
  EXPECT_EQ(result, 0);
  DiskFileExists("", result);
  EXPECT_EQ(result, 0);
  DiskFileExists("A:\\HERE.TXT", result);  // critical error: just "no"
  EXPECT_EQ(result, 0);
}

TEST_F(DiskOpsTest, CurrentDirProbesDrives) {
  EXPECT_EQ(DiskCurrentDir(""), 0);
  EXPECT_EQ(DiskCurrentDir("C"), 0);
  EXPECT_EQ(DiskCurrentDir("c"), 0);
  EXPECT_EQ(DiskCurrentDir("A"), 2);  // a floppy drive without a disk
  EXPECT_EQ(DiskCurrentDir("b"), 2);
  EXPECT_EQ(DiskCurrentDir("Q"), 3);  // no such drive
  EXPECT_EQ(DiskCurrentDir("1"), 3);  // 49 AND 31 = 17: drive Q
}

TEST_F(DiskOpsTest, FreeSpace) {
  // The host's free space is not known beforehand, so the answers for the current drive and for
  // "c" are compared with each other.
  int32_t free = DiskFreeSpace("");
  EXPECT_GT(free, 0);
  EXPECT_EQ(DiskFreeSpace("c"), free);
  EXPECT_EQ(DiskFreeSpace("Q"), -1);
  EXPECT_EQ(DiskFreeSpace("A"), -1);
}

TEST_F(DiskOpsTest, WithoutAProgramHandlerTheVectorStaysEmptyToo) {
  FarAddress none{};
  DosSetVector(0x24, none);
  int result = 0;
  DiskFileExists("A:\\X", result);
  EXPECT_EQ(DosGetVector(0x24), none);
  // TearDown expects the fixture's handler in the vector, so it has to go back before the test
  // ends.
  DosSetVector(0x24, previous_);
}
}  // namespace
