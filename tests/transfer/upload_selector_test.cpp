// Uploading by search: the file list, browsing, choosing files into the
// temp directory, the drive window and when the upload starts, on a real
// temporary drive C with a recording command interpreter.
#include "transfer/upload_selector.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "support/skip.h"
#include "transfer/protocols.h"
#include "transfer/transfer_fixture.h"
#include "winkit/drives.h"

namespace {
const std::string kMark(1, '\x10');

// The File Type window, the selector and its windows.
constexpr Spot kZip{17, 5}, kAll{23, 5}, kTypeOk{25, 5};
constexpr Spot kSelectorInfo{37, 5}, kSelectorCancel{39, 5}, kUplode{39, 15}, kChangeDrive{41, 5};
constexpr Spot kFileOk{12, 29}, kChange{12, 35};
constexpr Spot kDriveField{5, 5}, kDriveOk{9, 5}, kDriveCancel{9, 17};
// A line of the selector's list (from 1).
Spot Line(int n) {
  return {5 + n, 8};
}
// OK of a notice with that many lines of text.
Spot NoticeOk(int lines) {
  return {12 + lines, 38};
}

const std::string kSearchLine = "GSZ port 1 speed 2400 sz -m c:\\uptemp\\*.*";

// Drives the whole upload dialog. A test first queues clicks, keys and screen shots in virtual
// time, then calls Upload, which plays them back. A string from ScreenLater is filled in during
// that run, so expectations on it must come after Upload.
class SelectorTest : public TransferTest {
 protected:
  // Drive D: an empty directory beside drive C.
  HeadlessOptions Options() override {
    HeadlessOptions options = TransferTest::Options();
    std::filesystem::create_directory(root_ + ".d");
    // Slot 3 is D, counting A as 0.
    options.settings.drive[3] = root_ + ".d";
    return options;
  }
  void TearDown() override {
    TransferTest::TearDown();
    std::filesystem::remove_all(root_ + ".d");
  }
  // The Part's example directory C:\TERM, with a file that has no
  // extension, and where the user is.
  void ExampleDirectory() {
    // With *.* the selector lists this directory as 1 ".", 2 "..", 3 SUB, 4 A.LZH, 5 B.ZIP and 6
    // OLDZIP. The line numbers in the tests rest on that order, so a file added here can shift
    // them.
    WriteFile("TERM/B.ZIP", "bee");
    WriteFile("TERM/A.LZH", "ay");
    WriteFile("TERM/OLDZIP", "old");
    std::filesystem::create_directories(PathOf("TERM/SUB"));
    WriteFile("TERM/SUB/DEEP.ZIP", "deep");
    DosChangeDirectory("C:\\TERM");
  }
  // UP, the protocol, Search and a file type.
  void StartSearch(Spot protocol, Spot type = kAll) {
    // The order matters because the windows share cells: row 17, column 5 is Xmodem in the
    // protocol window but Zip in the File Type window, and row 25, column 5 is Ok in both.
    Click(protocol);
    Click(spot::kOk);
    Click(spot::kPathSearch);
    Click(type);
    Click(kTypeOk);
  }
  // Double-click on a file line and Ok.
  void Choose(int line) {
    DoubleClick(Line(line));
    Click(kFileOk);
  }
  bool Upload() {
    // The last two arguments name the place to end up in: the chosen-files test starts in C:\TERM
    // and is in C's root afterwards.
    return Run([&] { UploadFiles(speed_, port_, "\\", "C"); });
  }
  // The temp directory's files when the transfer program ran.
  int OnExec(const std::string&) override {
    // The snapshot has to be taken here, since the copies are gone again once the upload returns.
    tempAtExec_ = TempFiles();
    return 0;
  }
  // A list line of a screen: the text area's columns 4 to 22, blanks cut.
  static std::string ListLine(const std::string& screen, int n) {
    std::string row = screen.substr(static_cast<size_t>((5 + n - 1) * 81 + 3), 19);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  static std::string Cells(const std::string& screen, int row, int column, int length) {
    // Row and column count from 1: row 3, column 3 is offset 2 * 81 + 2 = 164.
    return screen.substr(static_cast<size_t>((row - 1) * 81 + column - 1),
                         static_cast<size_t>(length));
  }

  std::string port_ = "1", speed_ = "2400";
  std::vector<std::string> tempAtExec_;
};

struct ListCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> lines;
};

class FileListTest : public SelectorTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FileListTest, DirectoriesFirstThenTheFilesOfTheType) {
  ExampleDirectory();
  WriteFile("TERM/a-long-linux-name.zip", "long");
  EXPECT_EQ(BuildFileList(GetParam().pattern).items, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FileListTest,
    ::testing::Values(ListCase{"All",
                               "*.*",
                               {kMark + ".", kMark + "..", kMark + "SUB", "A-LONG~1.ZIP", "A.LZH",
                                "B.ZIP", "OLDZIP"}},
                      // The type is the last three characters, so OLDZIP is one too.
                      ListCase{"Zip",
                               "*.zip",
                               {kMark + ".", kMark + "..", kMark + "SUB", "A-LONG~1.ZIP", "B.ZIP",
                                "OLDZIP"}},
                      ListCase{"Lzh", "*.lzh", {kMark + ".", kMark + "..", kMark + "SUB", "A.LZH"}},
                      ListCase{"Arc", "*.arc", {kMark + ".", kMark + "..", kMark + "SUB"}}),
    [](const auto& info) { return std::string(info.param.name); });

// D's root has neither files nor dot entries. The list must then hold one empty string rather than
// nothing, which leaves the selector a line that can be clicked.
TEST_F(SelectorTest, EmptyRootIsOneEmptyLine) {
  SelectDrive("D");
  EXPECT_EQ(BuildFileList("*.*").items, std::vector<std::string>{""});
}

TEST_F(SelectorTest, BrowsingFollowsDotAndDotDotAndThePathRowsFollow) {
  ExampleDirectory();
  DosChangeDirectory("C:\\TERM\\SUB");
  StartSearch(spot::kZmodem, kZip);
  std::string& inSub = ScreenLater(0.3);
  DoubleClick(Line(2));  // ..
  std::string& inTerm = ScreenLater(0.3);
  DoubleClick(Line(1));  // .
  std::string& atRoot = ScreenLater(0.3);
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload()) << HeadlessScreenText();
  // The path has 11 characters and the 16 blanks fill up the 27 cells, so leftovers of other text
  // would show.
  EXPECT_EQ(Cells(inSub, 3, 3, 27), "C:\\TERM\\SUB" + std::string(16, ' '));
  EXPECT_EQ(ListLine(inSub, 3), "DEEP.ZIP");
  EXPECT_EQ(Cells(inTerm, 3, 3, 8), "C:\\TERM ");
  EXPECT_EQ(ListLine(inTerm, 3), kMark + "SUB");
  EXPECT_EQ(ListLine(inTerm, 4), "B.ZIP") << "only the type chosen";
  EXPECT_EQ(Cells(atRoot, 3, 3, 4), "C:\\ ");
  EXPECT_EQ(ListLine(atRoot, 1), kMark + "TERM");
  EXPECT_EQ(ListLine(atRoot, 2), kMark + "UPTEMP");
  EXPECT_TRUE(HeadlessExecLog().empty());
}

TEST_F(SelectorTest, ChosenFilesAreCopiedListedSentAndDeleted) {
  ExampleDirectory();
  StartSearch(spot::kZmodem);
  Choose(4);  // A.LZH
  std::string& one = ScreenLater(0.5);
  Choose(5);  // B.ZIP
  Choose(5);  // B.ZIP again: copied over itself, listed twice
  std::string& three = ScreenLater(0.5);
  Click(kUplode);
  ASSERT_TRUE(Upload()) << HeadlessScreenText();
  EXPECT_EQ(Cells(one, 2, 48, 16), "Files for Uplode");
  EXPECT_EQ(Cells(one, 5, 34, 13), "C:\\TERM\\A.LZH");
  EXPECT_EQ(Cells(three, 6, 34, 13), "C:\\TERM\\B.ZIP");
  EXPECT_EQ(Cells(three, 7, 34, 13), "C:\\TERM\\B.ZIP");
  EXPECT_TRUE(Shows(three, "UPLOAD FILE SELECTOR")) << "the selector is back after each file";
  EXPECT_EQ(HeadlessExecLog(), std::vector<std::string>{kSearchLine});
  EXPECT_EQ(tempAtExec_, (std::vector<std::string>{"A.LZH", "B.ZIP"}));
  EXPECT_TRUE(TempFiles().empty()) << "the copies are deleted after the upload";
  EXPECT_EQ(ReadFile("TERM/B.ZIP"), "bee");
  EXPECT_EQ(DosToHostPath("."), root_) << "back in the start directory";
}

TEST_F(SelectorTest, CancelDeletesWhatWasCopied) {
  ExampleDirectory();
  StartSearch(spot::kYmodem);
  Choose(4);
  Click(kSelectorCancel);
  // This runs before the dialog does, since the clicks above are merely queued. KEEP is there
  // during the whole run and must survive the cleanup.
  std::filesystem::create_directories(PathOf("UPTEMP/KEEP"));  // not a file: left alone
  ASSERT_TRUE(Upload());
  EXPECT_TRUE(HeadlessExecLog().empty());
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"KEEP"});
}

// LEFT.ZIP matches the wildcard in the command line, yet the cleanup must not touch it: it deletes
// what this run copied, not what it finds.
TEST_F(SelectorTest, UplodeWithNothingChosenStillRunsTheLine) {
  WriteFile("UPTEMP/LEFT.ZIP", "from before");
  StartSearch(spot::kZmodem);
  Click(kUplode);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(HeadlessExecLog(), std::vector<std::string>{kSearchLine});
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"LEFT.ZIP"}) << "nothing was copied this time";
}

// No click on Uplode is queued: with Xmodem the first chosen file must start the transfer by
// itself, or the dialog would stay open and Upload would answer false.
TEST_F(SelectorTest, XmodemStartsAfterTheFirstFile) {
  ExampleDirectory();
  StartSearch(spot::kXmodem);
  Choose(5);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sx c:\\uptemp\\*.*"});
  EXPECT_EQ(tempAtExec_, std::vector<std::string>{"B.ZIP"});
}

TEST_F(SelectorTest, OtherProtocolsStartAfterTheSixteenthFile) {
  for (int i = 1; i <= 17; ++i) WriteFile("MANY/F" + std::to_string(100 + i) + ".ZIP", "x");
  DosChangeDirectory("C:\\MANY");
  StartSearch(spot::kYmodem);
  for (int i = 1; i <= 16; ++i) Choose(2 + i);  // after . and ..
  // The last Ok is at at_ and the sixteenth double-click starts half a second earlier, so 0.8
  // seconds back falls 0.2 seconds after the fifteenth Ok. The fifteenth name is then on row 5 +
  // 14 = 19.
  std::string& afterFifteen = ScreenLater(-0.8);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sb c:\\uptemp\\*.*"});
  EXPECT_EQ(tempAtExec_.size(), 16u);
  EXPECT_EQ(Cells(afterFifteen, 19, 34, 16), "C:\\MANY\\F115.ZIP");
}

TEST_F(SelectorTest, LowSpaceOnDriveCStartsTheUpload) {
  // Drive C on a one-megabyte file system: after a 200 KB copy less than
  // 1,000,000 bytes are free.
  if (mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=1m") != 0)
    SKIP_OR_FAIL_UNDER_CI() << "no tmpfs can be mounted here (needs root)";
  // The mount hides the UPTEMP that SetUp made, so the new file system needs its own.
  std::filesystem::create_directory(PathOf("UPTEMP"));
  WriteFile("BIG.ZIP", std::string(200000, 'b'));
  WriteFile("SMALL.ZIP", "s");
  StartSearch(spot::kZmodem);
  Choose(2);  // BIG.ZIP, after UPTEMP
  bool ran = Upload();
  // The results are saved and the file system unmounted before the first ASSERT, because a failing
  // ASSERT leaves the test at once and the mount would stay behind.
  std::vector<std::string> log = HeadlessExecLog();
  std::vector<std::string> temp = tempAtExec_;
  umount(root_.c_str());
  ASSERT_TRUE(ran);
  EXPECT_EQ(log, std::vector<std::string>{kSearchLine});
  EXPECT_EQ(temp, std::vector<std::string>{"BIG.ZIP"});
}

TEST_F(SelectorTest, ChangeNeverLeavesTwoSelectors) {
  ExampleDirectory();
  StartSearch(spot::kZmodem);
  std::vector<int> open;
  for (int i = 0; i < 3; ++i) {
    DoubleClick(Line(4));
    Click(kChange);
    // The action holds a reference to open, which must stay in scope until Upload has run it. If
    // Change left the old selector open, the count would climb with each round.
    Later(0.3, [&] { open.push_back(Kit.OpenCount); });
  }
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(open, (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SelectorTest, ChoosingTheEmptyLineOrAFileInTheTempDirectoryCopiesNothing) {
  WriteFile("UPTEMP/OLD.ZIP", "old");
  DosChangeDirectory("C:\\UPTEMP");
  StartSearch(spot::kZmodem);
  DoubleClick(Line(3));  // OLD.ZIP, in the temp directory itself, after . and ..
  std::string& refused = ScreenLater(0.3);
  Click(NoticeOk(2));
  Click(kChangeDrive);
  Type(kDriveField, "D");  // an empty drive: one empty line
  Click(kDriveOk);
  DoubleClick(Line(1));
  std::string& empty = ScreenLater(0.5);
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload()) << HeadlessScreenText();
  EXPECT_TRUE(Shows(refused, "This file is in the temp directory c:\\uptemp\\.")) << refused;
  EXPECT_TRUE(Shows(empty, "UPLOAD FILE SELECTOR"));
  EXPECT_EQ(Cells(empty, 3, 3, 4), "D:\\ ");
  EXPECT_FALSE(Shows(empty, "File Selected"));
  // Had OLD.ZIP passed as a chosen copy, the cleanup on Cancel would have deleted the original.
  EXPECT_EQ(TempFiles(), std::vector<std::string>{"OLD.ZIP"});
}

TEST_F(SelectorTest, RootFilesAreNamedWithOneBackslash) {
  WriteFile("ROOT.ZIP", "r");
  StartSearch(spot::kZmodem);
  Choose(2);  // after UPTEMP
  std::string& listed = ScreenLater(0.5);
  Click(kUplode);
  ASSERT_TRUE(Upload());
  // The root's path already ends in a backslash, so the name must follow without another.
  EXPECT_EQ(Cells(listed, 5, 34, 12), "C:\\ROOT.ZIP ");
  EXPECT_EQ(tempAtExec_, std::vector<std::string>{"ROOT.ZIP"});
}

TEST_F(SelectorTest, FailedCopyIsNamedAndTheSelectorComesBack) {
  ExampleDirectory();
  std::filesystem::remove_all(PathOf("UPTEMP"));
  StartSearch(spot::kZmodem);
  Choose(5);
  std::string& failed = ScreenLater(0.5);
  Click(NoticeOk(4));
  std::string& back = ScreenLater(0.5);
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload()) << HeadlessScreenText();
  EXPECT_TRUE(Shows(failed, "Copy Failed")) << failed;
  EXPECT_TRUE(Shows(failed, "C:\\TERM\\B.ZIP"));
  EXPECT_TRUE(Shows(failed, "there is no temp directory c:\\uptemp\\."));
  EXPECT_TRUE(Shows(back, "UPLOAD FILE SELECTOR"));
  EXPECT_EQ(Cells(back, 5, 34, 12), std::string(12, ' ')) << "not listed";
  EXPECT_TRUE(HeadlessExecLog().empty());
}

TEST_F(SelectorTest, DriveWindowIgnoresAnEmptyLetterAndProbesOnlyFloppies) {
  ExampleDirectory();
  StartSearch(spot::kZmodem);
  Click(kChangeDrive);
  Click(kDriveOk);  // nothing typed
  std::string& stillAsking = ScreenLater(0.3);
  Type(kDriveField, "a");  // no disk in A:
  Click(kDriveOk);
  std::string& driveError = ScreenLater(0.3);
  Pause(0.5);
  // The key answers the error notice. The drive window is then up again, so the next letter is
  // typed without another click on Change Drive.
  HeadlessKey("x", at_);
  Type(kDriveField, "C");
  Click(kDriveOk);
  std::string& onC = ScreenLater(0.5);
  Click(kChangeDrive);
  Click(kDriveCancel);
  std::string& cancelled = ScreenLater(0.5);
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload()) << HeadlessScreenText();
  EXPECT_TRUE(Shows(stillAsking, "Enter Drive Letter to Select"));
  EXPECT_TRUE(Shows(driveError, "Disk Drive Not Ready")) << driveError;
  EXPECT_TRUE(Shows(driveError, "Any Key To Continue"));
  EXPECT_TRUE(Shows(onC, "UPLOAD FILE SELECTOR")) << onC;
  EXPECT_EQ(Cells(onC, 3, 3, 8), "C:\\TERM ") << "drive C's own directory";
  EXPECT_EQ(Cells(cancelled, 3, 3, 8), "C:\\TERM ");
}

TEST_F(SelectorTest, InformationWindowOfTheSelector) {
  StartSearch(spot::kZmodem);
  Click(kSelectorInfo);
  std::string& info = ScreenLater(0.3);
  Click(spot::kExit);
  Click(kSelectorCancel);
  ASSERT_TRUE(Upload());
  EXPECT_TRUE(Shows(info, "INFO CANCEL UPLODE CHANGEDRIVE"));
}
}  // namespace
