// CHANGE in the dialing directory: the editor window, what it writes to
// DIALER.ZVX and how the directory shows the changed entry.
#include "dialer/entry_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialer_fixture.h"

namespace {
// Screen positions of the editor's fields (column 15) and its OK button.
constexpr int kNameRow = 39, kPhoneRow = 40, kSpeedRow = 41, kPasswordRow = 42, kFieldColumn = 15;
constexpr int kOkRow = 45, kOkColumn = 4;
// OK of a message window of three lines.
constexpr int kMessageOkRow = 14, kMessageOkColumn = 24;

// Clicks, keys and checks are queued with a time in seconds and happen only while RunPasses runs,
// so each test first lays out its whole timeline in `at` and asserts on the results afterwards.
class EditorTest : public DialerTest {
 protected:
  // Types the text into a field and leaves it with Enter; answers the time after.
  double TypeInto(double at, int row, const std::string& text) const {
    // The text follows 0.2 s after the click, once the field is being edited. The answer, 0.6 s
    // on, leaves time for the Enter before the next click.
    ClickAt(at, row, kFieldColumn);
    HeadlessType(text + "\r", at + 0.2);
    return at + 0.6;
  }
  // Entries count from 1 and take 57 bytes each: 20 + 15 + 15 + 5 for the fields and 2 for CR LF.
  // Entry 3 therefore starts at byte 114.
  std::string FileLine(int entry) const {
    return ReadFile("DIALER.ZVX").substr(static_cast<size_t>((entry - 1) * 57), 57);
  }
  // The fields are joined without padding, so they must come in at full width. Scrambling works in
  // place, hence the copy of the password.
  static std::string Stored(const DirectoryEntry& e) {
    std::string password = e.Password;
    ScramblePassword(password, HeadlessOptions{}.settings.passwordKey);
    return e.BoardName + e.Phone + password + e.BaudRate + "\r\n";
  }
};
}  // namespace

TEST_F(EditorTest, TypedFieldsReplaceTheEntryWhichIsWrittenAtOnceAndDialledNext) {
  StartProbing();
  double at = OpenAndChoose(Now(), 3);
  ClickAt(at, kButtonRow, kChange);
  at = TypeInto(at + 1, kNameRow, "Renamed Board");
  at = TypeInto(at, kPhoneRow, "555-0333");
  at = TypeInto(at, kSpeedRow, "   ");  // blanks only: the old speed stays
  at = TypeInto(at, kPasswordRow, "n3w pw");
  // This falls after the password's Enter and before the click on OK. Six asterisks stand for the
  // six characters of "n3w pw", its blank included.
  HeadlessAt(at - 0.1, [] {
    EXPECT_EQ(HeadlessRowText(kPasswordRow).substr(0, 21), "\xBA PASSWORD    ****** ")
        << "the password field is masked";
  });
  ClickAt(at, kOkRow, kOkColumn);
  // Filled during RunPasses, half a second after OK and well before Exit, so it shows that the
  // save does not wait for the directory to close.
  std::string fileAfterOk;
  HeadlessAt(at + 0.5, [&] {
    fileAfterOk = FileLine(3);
    // Entry n is on row n + 4, so entry 3 is on row 7 and row 5 is entry 1. 0xB8 and 0xB4 differ
    // only in the foreground colour.
    EXPECT_EQ(HeadlessAttr(7, 30), 0xB8) << "phone grey";
    EXPECT_EQ(HeadlessAttr(7, 49), 0xB8) << "speed grey";
    EXPECT_EQ(HeadlessAttr(7, 57), 0xB8) << "password grey";
    EXPECT_EQ(HeadlessAttr(5, 30), 0xB4) << "the other entries as they were";
  });
  modem.answer = "7\r";
  ClickAt(at + 1, kButtonRow, kDial);  // the editor's entry stays the chosen one
  ClickAt(at + 12, kButtonRow, kExit);
  RunPasses(at + 14 - Now());

  // "abcde" is the speed entry 3 had before.
  DirectoryEntry want{FitField("Renamed Board", 20), FitField("555-0333", 15),
                      FitField("n3w pw", 15), FitField("abcde", 5)};
  EXPECT_EQ(fileAfterOk, Stored(want));
  EXPECT_TRUE(SomeSnapshotHas("CHANGE INFORMATION"));
  EXPECT_TRUE(SomeSnapshotHas("\xBA Third Board  ")) << "the editor shows the entry's name";
  EXPECT_TRUE(SomeSnapshotHas("Selected Renamed Board"));
  EXPECT_GT(modem.TimeOf("atdt555-0333\r"), 0) << modem.Transcript();
  // In memory the password is plain and unpadded, unlike in the file.
  EXPECT_EQ(Terminal.EntryPassword, "n3w pw");
}

TEST_F(EditorTest, OkWithEveryFieldEmptyRewritesTheFileUnchangedAndGreysTheRow) {
  // Entry 30 is on screen row 34 while the list shows from its top.
  std::string before = ReadFile("DIALER.ZVX");
  std::filesystem::remove(PathOf("DIALER.ZVX"));
  WriteFile("DIALER.ZVX", before);
  // A mode narrower than a new file usually gets, so that a replacement which fails to take it
  // over shows up below.
  chmod(PathOf("DIALER.ZVX").c_str(), 0600);
  struct stat old {};
  stat(PathOf("DIALER.ZVX").c_str(), &old);
  double at = OpenAndChoose(Now(), 30);
  ClickAt(at, kButtonRow, kChange);
  HeadlessKey("\x1B", at + 0.5);  // Esc does not close the editor
  ClickAt(at + 1, kOkRow, kOkColumn);
  HeadlessAt(at + 1.5, [] { EXPECT_EQ(HeadlessAttr(34, 30), 0xB8); });
  ClickAt(at + 2, kButtonRow, kExit);
  RunPasses(at + 3 - Now());
  EXPECT_EQ(ReadFile("DIALER.ZVX"), before);
  struct stat now {};
  stat(PathOf("DIALER.ZVX").c_str(), &now);
  EXPECT_NE(now.st_ino, old.st_ino) << "a new file took the old one's place";
  EXPECT_EQ(now.st_mode & 0777, 0600u);
}

TEST_F(EditorTest, APasswordCharacterOf128OrMoreIsRefusedUntilRetyped) {
  StartProbing();
  double at = OpenAndChoose(Now(), 1);
  ClickAt(at, kButtonRow, kChange);
  at = TypeInto(at + 1, kPasswordRow, "p\x82ss");  // é
  ClickAt(at, kOkRow, kOkColumn);
  std::string fileWhileRefused;
  HeadlessAt(at + 1, [&] { fileWhileRefused = ReadFile("DIALER.ZVX"); });
  ClickAt(at + 1.5, kMessageOkRow, kMessageOkColumn);
  at = TypeInto(at + 2.5, kPasswordRow, "pass");
  ClickAt(at, kOkRow, kOkColumn);
  ClickAt(at + 1, kButtonRow, kExit);
  // Still the untouched file, as the queued clicks have not happened yet.
  std::string before = ReadFile("DIALER.ZVX");
  RunPasses(at + 2 - Now());
  EXPECT_TRUE(SomeSnapshotHas("Password Refused"));
  EXPECT_EQ(fileWhileRefused, before);
  // The password starts at byte 35, after name (20) and phone (15). Only "pass" is expected:
  // retyping replaces the refused text.
  EXPECT_EQ(FileLine(1).substr(35, 15), [] {
    std::string s = FitField("pass", 15);
    ScramblePassword(s, HeadlessOptions{}.settings.passwordKey);
    return s;
  }());
}

TEST_F(EditorTest, ADirectoryThatCannotBeWrittenSaysSoAndKeepsTheChangeUntilExit) {
  // A directory holding this name keeps a file from being written there, which makes the save fail
  // even for root, whom permission bits would not stop.
  std::filesystem::create_directory(PathOf("DIALER.$$$"));
  std::string before = ReadFile("DIALER.ZVX");
  StartProbing();
  double at = OpenAndChoose(Now(), 1);
  ClickAt(at, kButtonRow, kChange);
  at = TypeInto(at + 1, kPhoneRow, "555-0999");
  ClickAt(at, kOkRow, kOkColumn);
  ClickAt(at + 1, kMessageOkRow, kMessageOkColumn);
  modem.answer = "7\r";
  ClickAt(at + 2, kButtonRow, kDial);
  ClickAt(at + 13, kButtonRow, kExit);
  RunPasses(at + 15 - Now());
  EXPECT_TRUE(SomeSnapshotHas("DIALER.ZVX could not be written."));
  EXPECT_EQ(ReadFile("DIALER.ZVX"), before);
  // The new number is dialled although the file still holds the old one, so the change lives on in
  // memory.
  EXPECT_GT(modem.TimeOf("atdt555-0999\r"), 0) << modem.Transcript();
}
