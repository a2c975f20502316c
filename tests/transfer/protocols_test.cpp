// The protocol windows and the command lines of downloads and of uploads of
// a typed path, with a recording command interpreter.
#include "transfer/protocols.h"

#include <gtest/gtest.h>

#include "transfer/transfer_fixture.h"

namespace {
// Where the user clicks: the protocol window's buttons, the Xmodem name
// window, the path window and an information window's Exit.
constexpr Spot kInfo{15, 5}, kXmodem{17, 5}, kYmodem{19, 5}, kZmodem{21, 5}, kCancel{23, 5},
    kOk{25, 5};
constexpr Spot kNameField{15, 22}, kNameOk{15, 38};
constexpr Spot kPathField{18, 5}, kPathOk{22, 5}, kPathCancel{22, 32}, kPathInfo{22, 42};
constexpr Spot kExit{46, 4};

class ProtocolsTest : public TransferTest {
 protected:
  bool Download() {
    return Run([&] { DownloadFiles(port_, speed_); });
  }
  bool Upload() {
    return Run([&] { UploadFiles(speed_, port_, "\\", "C"); });
  }
  std::string port_ = "1", speed_ = " 2400";
};

// A step of the user's: a click, or a name typed into the field at a cell.
struct Step {
  Spot cell;
  std::string typed = "";
};

struct LineCase {
  const char* name;
  bool upload;
  std::vector<Step> steps;
  std::vector<std::string> lines;  // run by the command interpreter
};

class LineTest : public ProtocolsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, RunsExactlyTheLine) {
  const LineCase& c = GetParam();
  WriteFile("OUT/NEWS.ZIP", "news");
  for (const Step& s : c.steps) s.typed.empty() ? Click(s.cell) : Type(s.cell, s.typed);
  ASSERT_TRUE(c.upload ? Upload() : Download()) << HeadlessScreenText();
  EXPECT_EQ(HeadlessExecLog(), c.lines);
  // The speed has lost its leading blank for good, whatever happened.
  if (!c.lines.empty()) {
    EXPECT_EQ(speed_, "2400");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(
        LineCase{
            "ZmodemDownload", false, {{kZmodem}, {kOk}}, {"gSZ port 1 speed 2400 restrict rz -m"}},
        LineCase{"YmodemDownload", false, {{kYmodem}, {kOk}}, {"gSZ port 1 speed 2400 rb"}},
        LineCase{"TheLastChoiceWins",
                 false,
                 {{kXmodem}, {kZmodem}, {kOk}},
                 {"gSZ port 1 speed 2400 restrict rz -m"}},
        LineCase{"OkBeforeAChoiceDoesNothing",
                 false,
                 {{kOk}, {kYmodem}, {kOk}},
                 {"gSZ port 1 speed 2400 rb"}},
        LineCase{"CancelAfterAChoiceRunsNothing", false, {{kZmodem}, {kCancel}}, {}},
        LineCase{"XmodemNameLosesItsTrailingBlanks",
                 false,
                 {{kXmodem}, {kOk}, {kNameOk}, {kNameField, "FILE.ZIP   "}, {kNameOk}},
                 {"gSZ port 1 speed 2400 rx  FILE.ZIP"}},
        LineCase{"XmodemTakesAWhole83Name",
                 false,
                 {{kXmodem}, {kOk}, {kNameField, "FILENAME.ZIP"}, {kNameOk}},
                 {"gSZ port 1 speed 2400 rx  FILENAME.ZIP"}},
        LineCase{"ZmodemUploadOfATypedPath",
                 true,
                 {{kZmodem}, {kOk}, {kPathField, "  C:\\OUT\\NEWS.ZIP "}, {kPathOk}},
                 {"GSZ port 1 speed 2400 sz -m C:\\OUT\\NEWS.ZIP c:\\uptemp\\*.*"}},
        LineCase{"YmodemUploadOfATypedPath",
                 true,
                 {{kYmodem}, {kOk}, {kPathField, "C:\\OUT\\NEWS.ZIP"}, {kPathOk}},
                 {"GSZ port 1 speed 2400 sb C:\\OUT\\NEWS.ZIP c:\\uptemp\\*.*"}},
        LineCase{"XmodemUploadOfATypedPath",
                 true,
                 {{kXmodem}, {kOk}, {kPathField, "c:\\out\\news.zip"}, {kPathOk}},
                 {"GSZ port 1 speed 2400 sx c:\\out\\news.zip c:\\uptemp\\*.*"}},
        LineCase{"EmptyPathDoesNothing", true, {{kZmodem}, {kOk}, {kPathOk}, {kPathCancel}}, {}},
        LineCase{"UploadCancelledInThePathWindow", true, {{kZmodem}, {kOk}, {kPathCancel}}, {}},
        LineCase{"UploadCancelledInTheProtocolWindow", true, {{kZmodem}, {kCancel}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolsTest, ConfirmationLineFollowsTheLastChoice) {
  Click(kYmodem);
  std::string& ymodem = ScreenLater(0.2);
  Click(kXmodem);
  std::string& xmodem = ScreenLater(0.2);
  Click(kCancel);
  ASSERT_TRUE(Download());
  EXPECT_EQ(ymodem.substr(28 * 81 + 3, 15), "Ymodem selected");
  EXPECT_EQ(xmodem.substr(28 * 81 + 3, 15), "Xmodem selected");
  EXPECT_TRUE(Shows(xmodem, "Down Protocol"));
}

TEST_F(ProtocolsTest, ScreenIsClearedForTheProgramAndComesBackCellForCell) {
  FillBackground();
  std::vector<uint16_t> before = PlainScreen();
  Click(kZmodem);
  Click(kOk);
  ASSERT_TRUE(Download());
  ASSERT_EQ(screenAtExec_.size(), 1u);
  EXPECT_EQ(screenAtExec_[0].find_first_not_of(" \n"), std::string::npos)
      << "the program starts on a cleared screen";
  EXPECT_EQ(PlainScreen(), before) << ScreenDiff(before);
}

TEST_F(ProtocolsTest, CancelledWindowLeavesTheScreenAsItWas) {
  FillBackground();
  std::vector<uint16_t> before = PlainScreen();
  Click(kZmodem);
  Click(kCancel);
  ASSERT_TRUE(Upload());
  EXPECT_EQ(PlainScreen(), before) << ScreenDiff(before);
}

TEST_F(ProtocolsTest, UploadSendsXonFirstAndComesBackToTheStartDirectory) {
  WriteFile("SUB/UP.BIN", "up");
  DosChangeDirectory("C:\\SUB");
  Click(kZmodem);
  Click(kOk);
  Type(kPathField, "UP.BIN");  // relative to the directory the user is in
  Click(kPathOk);
  HeadlessComTake(1);
  std::string cwdAtExec, sentBeforeExec;
  HeadlessOnExec([&](const std::string&) {
    cwdAtExec = DosToHostPath(".");
    sentBeforeExec = HeadlessComTake(1);
    return 0;
  });
  ASSERT_TRUE(Upload());
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sz -m UP.BIN c:\\uptemp\\*.*"});
  EXPECT_EQ(cwdAtExec, root_);
  EXPECT_EQ(DosToHostPath("."), root_);
  EXPECT_EQ(sentBeforeExec, "\x11");
}

TEST_F(ProtocolsTest, MissingFileIsShownForThreeSecondsThenAskedForAgain) {
  WriteFile("HERE.ZIP", "x");
  Click(kZmodem);
  Click(kOk);
  Type(kPathField, "C:\\NOTHERE.ZIP");
  Click(kPathOk);
  std::string& message = ScreenLater(1.5);
  std::string& askedAgain = ScreenLater(4.0);
  Pause(4.5);
  Type(kPathField, "C:\\H*.ZIP");  // a pattern is no file either
  Click(kPathOk);
  Pause(4.0);
  Type(kPathField, "C:\\HERE.ZIP");
  Click(kPathOk);
  ASSERT_TRUE(Upload());
  EXPECT_TRUE(Shows(message, "FILE NOT FOUND make sure to include drive & path etc"));
  EXPECT_TRUE(Shows(message, "Wildcards not allowed (filename.* or *.* is invalid"));
  EXPECT_FALSE(Shows(askedAgain, "FILE NOT FOUND"));
  EXPECT_TRUE(Shows(askedAgain, "Enter Drive Path & Filename"));
  EXPECT_FALSE(Shows(askedAgain, "NOTHERE")) << "the field starts empty again";
  EXPECT_EQ(HeadlessExecLog(),
            std::vector<std::string>{"GSZ port 1 speed 2400 sz -m C:\\HERE.ZIP c:\\uptemp\\*.*"});
}

TEST_F(ProtocolsTest, InformationWindowsOpenOverTheirDialogAndGiveItBack) {
  Click(kInfo);
  std::string& protocolInfo = ScreenLater(0.3);
  Click(kExit);
  std::string& protocolBack = ScreenLater(0.3);
  Click(kZmodem);
  Click(kOk);
  Click(kPathInfo);
  std::string& pathInfo = ScreenLater(0.3);
  Click(kExit);
  std::string& pathBack = ScreenLater(0.3);
  Click(kPathCancel);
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
