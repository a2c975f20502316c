/*
 * Reads directories and changes directories and drives through the kit on a temporary DOS drive C,
 * and compares the results, the error numbers and the state left behind. The fixture fills drive C
 * before a test body runs, so the expected counts depend on its exact contents. Lower-case host
 * names come back as upper-case DOS names, and a leading dot makes an entry hidden.
 */
#include "winkit/drives.h"

#include <filesystem>
#include <fstream>

#include "platform/disk.h"
#include "support/headless_fixture.h"

namespace {
namespace fs = std::filesystem;

// Drive C: holds SUB with a plain file, a read-only file, a hidden file, a
// directory and a hidden directory.
class DriveTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    fs::create_directories(root_ + "/sub/dir1");
    fs::create_directories(root_ + "/sub/.secret");
    fs::create_directories(root_ + "/empty");
    std::ofstream(root_ + "/sub/plain.txt") << "plain";
    std::ofstream(root_ + "/sub/locked.txt") << "locked";
    std::ofstream(root_ + "/sub/.hidden") << "hidden";
    // With no write permission left, the file carries the DOS read-only attribute.
    fs::permissions(root_ + "/sub/locked.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  static std::vector<std::string> Names(const TextList& list) {
    std::vector<std::string> names;
    // Uses the list's own bounds instead of assuming where it starts.
    for (int i = list.LBound(); i <= list.UBound(); ++i) names.push_back(list(i));
    return names;
  }
};

TEST_F(DriveTest, DirectoriesAreListedWithDotAndDotDot) {
  TextList names;
  // The hidden directory .secret is left out, so ., .. and DIR1 make three.
  EXPECT_EQ(ReadDirectory(1, "C:\\SUB\\*.*", names), 3);
  EXPECT_EQ(names.LBound(), 1);
  EXPECT_EQ(Names(names), (std::vector<std::string>{".", "..", "DIR1"}));
}

TEST_F(DriveTest, PlainFilesExcludeReadOnlyOnes) {
  TextList names;
  EXPECT_EQ(ReadDirectory(2, "C:\\SUB\\*.*", names), 1);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"PLAIN.TXT"}));
}

TEST_F(DriveTest, EverythingComesWithItsAttributeByte) {
  TextList names;
  int count = ReadDirectory(3, "C:\\SUB\\*.*", names);
  ASSERT_GE(count, 6);
  bool lockedSeen = false, hiddenSeen = false, dirSeen = false;
  for (const std::string& entry : Names(names)) {
    // The first character is the DOS attribute byte and the name follows it. Bit 1 is read-only, 2
    // hidden and 16 a directory.
    uint8_t attribute = static_cast<uint8_t>(entry[0]);
    std::string name = entry.substr(1);
    if (name == "LOCKED.TXT") lockedSeen = attribute & 1;
    if (name == "DIR1") dirSeen = attribute & 16;
    if (attribute & 2) hiddenSeen = true;
  }
  EXPECT_TRUE(lockedSeen);
  EXPECT_TRUE(hiddenSeen);
  EXPECT_TRUE(dirSeen);
}

TEST_F(DriveTest, NothingFoundLeavesTheListAsItWas) {
  TextList names = MakeTextList({"kept"});
  EXPECT_EQ(ReadDirectory(2, "C:\\EMPTY\\*.*", names), -2);
  EXPECT_EQ(ReadDirectory(2, "C:\\SUB\\*.XYZ", names), -2);
  EXPECT_EQ(ReadDirectory(1, "C:\\SUB\\PLAIN.TXT", names), -2);  // found, but not taken
  EXPECT_EQ(Names(names), (std::vector<std::string>{"kept"}));
}

TEST_F(DriveTest, DirectoryErrors) {
  TextList names = MakeTextList({"kept"});
  // The kinds are 1 to 3, so these are the numbers just outside on either side.
  EXPECT_EQ(ReadDirectory(0, "*.*", names), -1);
  EXPECT_EQ(ReadDirectory(4, "*.*", names), -1);
  EXPECT_EQ(ReadDirectory(2, "C:\\NOWHERE\\*.*", names), -5);
  EXPECT_EQ(ReadDirectory(2, "Q:\\*.*", names), -6);  // no such drive
  EXPECT_EQ(Names(names), (std::vector<std::string>{"kept"}));
}

TEST_F(DriveTest, ChangeDirAndCurrentDir) {
  EXPECT_EQ(GetCurrentDir(""), "\\");  // at the root
  EXPECT_EQ(ChangeDir("SUB\\DIR1"), 0);
  EXPECT_EQ(GetCurrentDir(""), "\\SUB\\DIR1");
  EXPECT_EQ(GetCurrentDir("c"), "\\SUB\\DIR1");
  EXPECT_EQ(ChangeDir("\\nowhere"), -1);
  EXPECT_EQ(ChangeDir("A:\\"), -2);  // a floppy drive without a disk
  // Both failed changes left the current directory alone, and the relative read below relies on
  // that.
  EXPECT_EQ(GetCurrentDir(""), "\\SUB\\DIR1");
  TextList names;
  // DIR1 is empty, so the two entries are . and .. themselves.
  EXPECT_EQ(ReadDirectory(1, "*.*", names), 2);  // relative to the current directory
}

TEST_F(DriveTest, CurrentDirErrors) {
  EXPECT_EQ(GetCurrentDir("1"), "-1");
  // '[' follows 'Z' in ASCII, which tests the upper limit of the letter check.
  EXPECT_EQ(GetCurrentDir("["), "-1");  // drive 27
  EXPECT_EQ(GetCurrentDir("Q"), "-2");
  EXPECT_EQ(GetCurrentDir("A"), "-3");  // not ready
}

TEST_F(DriveTest, SelectDriveIgnoresCase) {
  EXPECT_EQ(GetCurrentDrive(), "C");
  EXPECT_EQ(SelectDrive("c"), 26);
  EXPECT_EQ(GetCurrentDrive(), "C");
  EXPECT_EQ(SelectDrive("1"), -2);
  EXPECT_EQ(SelectDrive(""), -2);
  EXPECT_EQ(SelectDrive("q"), -1);  // not mapped: C: stays current
  EXPECT_EQ(GetCurrentDrive(), "C");
  EXPECT_EQ(SelectDrive("a"), 26);  // a floppy drive can be selected without a disk
  // Selecting A: succeeded here, while ChangeDir to the same empty drive gives -2.
  EXPECT_EQ(GetCurrentDrive(), "A");
}
}  // namespace
