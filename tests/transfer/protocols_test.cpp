// The protocol windows and the command lines of downloads and of uploads of
// a typed path, with a recording command interpreter.
#include "transfer/protocols.h"

#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
// The tests first line up clicks, typing, pauses and screen pictures, then call Download or
// Upload, which works through them while the windows are open. Results can therefore be checked
// only after that call.
class ProtocolsTest : public TransferTest {
 protected:
  bool Download() {
    return Run([&] { DownloadFiles(port_, speed_); });
  }
  bool Upload() {
    return Run([&] { UploadFiles(speed_, port_, "\\", "C"); });
  }
  // The leading blank is deliberate input for the windows to strip. Both strings are members
  // captured by reference, so a change made to the speed during a run is still visible afterwards.
  std::string port_ = "1", speed_ = " 2400";
};

// A step of the user's: a click, or a name typed into the field at a cell.
struct Step {
  Spot cell;
  // Left empty, the step is a click on the cell; otherwise the text goes into the field there.
  std::string typed = "";
};

struct LineCase {
  const char* name;
  bool upload;
  std::vector<Step> steps;
  // An empty list means that no program may run at all.
  std::vector<std::string> lines;  // run by the command interpreter
};

class LineTest : public ProtocolsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, RunsExactlyTheLine) {
  const LineCase& c = GetParam();
  // The typed upload paths name this file, and it must exist, because the path window asks again
  // for a missing one. DOS names ignore case, so c:\out\news.zip finds it too.
  WriteFile("OUT/NEWS.ZIP", "news");
  for (const Step& s : c.steps) s.typed.empty() ? Click(s.cell) : Type(s.cell, s.typed);
  ASSERT_TRUE(c.upload ? Upload() : Download()) << HeadlessScreenText();
  // The whole log is compared, so an extra command, a different order or a single changed letter
  // fails the case.
  EXPECT_EQ(HeadlessExecLog(), c.lines);
  // The speed has lost its leading blank for good, whatever happened.
  if (!c.lines.empty()) {
    // Cases that end without a command skip this check and leave open what became of the blank.
    EXPECT_EQ(speed_, "2400");
  }
}

// Blanks around a typed name are dropped but its case is kept: "  C:\OUT\NEWS.ZIP " reaches the
// line as C:\OUT\NEWS.ZIP, and c:\out\news.zip stays in small letters. OK on an empty name or path
// keeps the window open, which is why XmodemNameLosesItsTrailingBlanks can type after its first OK
// and EmptyPathDoesNothing needs a Cancel to finish. FILENAME.ZIP has the full 8 + 1 + 3 = 12
// characters of a DOS name.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(
        LineCase{"ZmodemDownload",
                 false,
                 {{spot::kZmodem}, {spot::kOk}},
                 {"gSZ port 1 speed 2400 restrict rz -m"}},
        LineCase{
            "YmodemDownload", false, {{spot::kYmodem}, {spot::kOk}}, {"gSZ port 1 speed 2400 rb"}},
        LineCase{"TheLastChoiceWins",
                 false,
                 {{spot::kXmodem}, {spot::kZmodem}, {spot::kOk}},
                 {"gSZ port 1 speed 2400 restrict rz -m"}},
        LineCase{"OkBeforeAChoiceDoesNothing",
                 false,
                 {{spot::kOk}, {spot::kYmodem}, {spot::kOk}},
                 {"gSZ port 1 speed 2400 rb"}},
        LineCase{"CancelAfterAChoiceRunsNothing", false, {{spot::kZmodem}, {spot::kCancel}}, {}},
        LineCase{"XmodemNameLosesItsTrailingBlanks",
                 false,
                 {{spot::kXmodem},
                  {spot::kOk},
                  {spot::kNameOk},
                  {spot::kNameField, "FILE.ZIP   "},
                  {spot::kNameOk}},
                 {"gSZ port 1 speed 2400 rx  FILE.ZIP"}},
        LineCase{
            "XmodemTakesAWhole83Name",
            false,
            {{spot::kXmodem}, {spot::kOk}, {spot::kNameField, "FILENAME.ZIP"}, {spot::kNameOk}},
            {"gSZ port 1 speed 2400 rx  FILENAME.ZIP"}},
        LineCase{"ZmodemUploadOfATypedPath",
                 true,
                 {{spot::kZmodem},
                  {spot::kOk},
                  {spot::kPathField, "  C:\\OUT\\NEWS.ZIP "},
                  {spot::kPathOk}},
                 {"GSZ port 1 speed 2400 sz -m C:\\OUT\\NEWS.ZIP c:\\uptemp\\*.*"}},
        LineCase{"YmodemUploadOfATypedPath",
                 true,
                 {{spot::kYmodem},
                  {spot::kOk},
                  {spot::kPathField, "C:\\OUT\\NEWS.ZIP"},
                  {spot::kPathOk}},
                 {"GSZ port 1 speed 2400 sb C:\\OUT\\NEWS.ZIP c:\\uptemp\\*.*"}},
        LineCase{"XmodemUploadOfATypedPath",
                 true,
                 {{spot::kXmodem},
                  {spot::kOk},
                  {spot::kPathField, "c:\\out\\news.zip"},
                  {spot::kPathOk}},
                 {"GSZ port 1 speed 2400 sx c:\\out\\news.zip c:\\uptemp\\*.*"}},
        LineCase{"EmptyPathDoesNothing",
                 true,
                 {{spot::kZmodem}, {spot::kOk}, {spot::kPathOk}, {spot::kPathCancel}},
                 {}},
        LineCase{"UploadCancelledInThePathWindow",
                 true,
                 {{spot::kZmodem}, {spot::kOk}, {spot::kPathCancel}},
                 {}},
        LineCase{
            "UploadCancelledInTheProtocolWindow", true, {{spot::kZmodem}, {spot::kCancel}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolsTest, ConfirmationLineFollowsTheLastChoice) {
  Click(spot::kYmodem);
  // The reference is to a string that is filled in later, while the window runs, so it must not be
  // read before Download returns.
  std::string& ymodem = ScreenLater(0.2);
  Click(spot::kXmodem);
  std::string& xmodem = ScreenLater(0.2);
  Click(spot::kCancel);
  ASSERT_TRUE(Download());
  // A row of the screen text takes 81 characters, 80 cells and a newline, so 28 * 81 + 3 = 2271 is
  // column 3 of row 28, both counted from 0. The message is 15 characters long.
  EXPECT_EQ(ymodem.substr(28 * 81 + 3, 15), "Ymodem selected");
  EXPECT_EQ(xmodem.substr(28 * 81 + 3, 15), "Xmodem selected");
  EXPECT_TRUE(Shows(xmodem, "Down Protocol"));
}

TEST_F(ProtocolsTest, ScreenIsClearedForTheProgramAndComesBackCellForCell) {
  // On a blank background, cells that were cleared and never put back would go unnoticed.
  FillBackground();
  std::vector<uint16_t> before = PlainScreen();
  Click(spot::kZmodem);
  Click(spot::kOk);
  ASSERT_TRUE(Download());
  // An assertion that stops the test, because the next line reads the first element. It also shows
  // that exactly one program ran.
  ASSERT_EQ(screenAtExec_.size(), 1u);
  EXPECT_EQ(screenAtExec_[0].find_first_not_of(" \n"), std::string::npos)
      << "the program starts on a cleared screen";
  EXPECT_EQ(PlainScreen(), before) << ScreenDiff(before);
}

// No program runs here, so this checks the restoring done by the window alone, without the
// clearing for a command.
TEST_F(ProtocolsTest, CancelledWindowLeavesTheScreenAsItWas) {
  FillBackground();
  std::vector<uint16_t> before = PlainScreen();
  Click(spot::kZmodem);
  Click(spot::kCancel);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(PlainScreen(), before) << ScreenDiff(before);
}

TEST_F(ProtocolsTest, UploadSendsXonFirstAndComesBackToTheStartDirectory) {
  WriteFile("SUB/UP.BIN", "up");
  // The user stands in a directory other than the start directory that Upload passes, so the
  // return to the root can be seen.
  DosChangeDirectory("C:\\SUB");
  Click(spot::kZmodem);
  Click(spot::kOk);
  Type(spot::kPathField, "UP.BIN");  // relative to the directory the user is in
  Click(spot::kPathOk);
  // Empties the record of sent bytes, so that the next take holds just what the upload itself
  // sends.
  HeadlessComTake(1);
  std::string cwdAtExec, sentBeforeExec;
  // The hook runs at the moment the command would, and so sees the state between the window's
  // preparations and its return. It writes to local strings by reference, which have to outlive
  // Upload.
  HeadlessOnExec([&](const std::string&) {
    cwdAtExec = DosToHostPath(".");
    sentBeforeExec = HeadlessComTake(1);
    return 0;
  });
  ASSERT_TRUE(Upload());
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sz -m UP.BIN c:\\uptemp\\*.*"});
  // The change to the start directory has already happened when the command starts, and it still
  // holds after the return.
  EXPECT_EQ(cwdAtExec, root_);
  EXPECT_EQ(DosToHostPath("."), root_);
  // 0x11 is XON, and it is the single byte sent before the command.
  EXPECT_EQ(sentBeforeExec, "\x11");
}

TEST_F(ProtocolsTest, MissingFileIsShownForThreeSecondsThenAskedForAgain) {
  WriteFile("HERE.ZIP", "x");
  Click(spot::kZmodem);
  Click(spot::kOk);
  Type(spot::kPathField, "C:\\NOTHERE.ZIP");
  Click(spot::kPathOk);
  // The first picture falls within the three seconds of the message, the second after it has gone.
  std::string& message = ScreenLater(1.5);
  std::string& askedAgain = ScreenLater(4.0);
  // The pauses are longer than the message stays up, so the next name is typed into the reopened
  // field.
  Pause(4.5);
  Type(spot::kPathField, "C:\\H*.ZIP");  // a pattern is no file either
  Click(spot::kPathOk);
  Pause(4.0);
  Type(spot::kPathField, "C:\\HERE.ZIP");
  Click(spot::kPathOk);
  ASSERT_TRUE(Upload());
  EXPECT_TRUE(Shows(message, "FILE NOT FOUND make sure to include drive & path etc"));
  EXPECT_TRUE(Shows(message, "Wildcards not allowed (filename.* or *.* is invalid"));
  EXPECT_FALSE(Shows(askedAgain, "FILE NOT FOUND"));
  EXPECT_TRUE(Shows(askedAgain, "Enter Drive Path & Filename"));
  EXPECT_FALSE(Shows(askedAgain, "NOTHERE")) << "the field starts empty again";
  // A single command in the log shows that neither the missing file nor the pattern started a
  // program.
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sz -m C:\\HERE.ZIP c:\\uptemp\\*.*"});
}

// Visits the information window of both dialogs in one upload. Each time one picture is taken with
// it open and one after Exit, when the dialog underneath must be whole and usable again: the
// clicks that follow go to that dialog.
TEST_F(ProtocolsTest, InformationWindowsOpenOverTheirDialogAndGiveItBack) {
  Click(spot::kInfo);
  std::string& protocolInfo = ScreenLater(0.3);
  Click(spot::kExit);
  std::string& protocolBack = ScreenLater(0.3);
  Click(spot::kZmodem);
  Click(spot::kOk);
  Click(spot::kPathInfo);
  std::string& pathInfo = ScreenLater(0.3);
  Click(spot::kExit);
  std::string& pathBack = ScreenLater(0.3);
  Click(spot::kPathCancel);
  ASSERT_TRUE(Upload());
  EXPECT_TRUE(Shows(protocolInfo, "Upload - Download Information Window"));
  EXPECT_TRUE(Shows(protocolBack, "Send Protocol"));
  EXPECT_FALSE(Shows(protocolBack, "Information Window"));
  EXPECT_TRUE(Shows(pathInfo, "Search for files  Information Window")) << pathInfo;
  EXPECT_TRUE(Shows(pathInfo, "OK SEARCH CANCEL INFO"));
  EXPECT_TRUE(Shows(pathBack, "Enter Drive Path & Filename"));
  EXPECT_TRUE(HeadlessExecLog().empty());
}
}  // namespace
