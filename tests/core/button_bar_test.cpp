#include "core/button_bar.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "emulation/ansi.h"
#include "platform/headless.h"
#include "platform/textprint.h"
#include "platform/video.h"
#include "screen_fixture.h"

namespace {
class ButtonBarTest : public ScreenTest {
 protected:
  // The base class has to switch to 50 rows first, because the bar occupies rows 44 to 49.
  void SetUp() override {
    ScreenTest::SetUp();
    DrawButtonBar();
  }
  // Caption text and attribute of the cells from the column on.
  static std::string Text(int row, int column, size_t length) {
    // Screen columns count from 1 and the string from 0.
    return HeadlessRowText(row).substr(static_cast<size_t>(column - 1), length);
  }
};

// Background in the high four bits, foreground in the low: Attr(15, 4) is 0x4F and Attr(4, 15) is
// 0xF4. A background above 7 uses the blink bit, which works as a colour because the fixture turns
// blinking off.
constexpr uint8_t Attr(int fg, int bg) {
  return static_cast<uint8_t>(bg * 16 + fg);
}

// What the user reads on a button, and what a click on it should do.
const std::map<std::string, ButtonCommand> kCommandOfCaption = {
    {"QUIT", ButtonCommand::kQuit},     {"PAUSE", ButtonCommand::kPause},
    {"CONT", ButtonCommand::kCont},     {"CapOn", ButtonCommand::kCapOn},
    {"CapOf", ButtonCommand::kCapOf},   {"Setup", ButtonCommand::kSetup},
    {"Dial", ButtonCommand::kDial},     {"Shell", ButtonCommand::kShell},
    {"AnPh", ButtonCommand::kAnPh},     {"UP", ButtonCommand::kUp},
    {"DOWN", ButtonCommand::kDown},     {"Baud", ButtonCommand::kBaud},
    {"Hangup", ButtonCommand::kHangup}, {"PrON", ButtonCommand::kPrOn},
    {"PrOf", ButtonCommand::kPrOf},     {"MsOn", ButtonCommand::kMsOn},
    {"MsOff", ButtonCommand::kMsOff},   {"Info", ButtonCommand::kInfo},
    {"Name", ButtonCommand::kName},     {"Pasw", ButtonCommand::kPasw},
    {"BaSp", ButtonCommand::kBaSp},     {"ESC", ButtonCommand::kEsc},
    {"ENTR", ButtonCommand::kEntr},     {"CLS", ButtonCommand::kCls},
};

// A caption as the screen shows it: the word inside a box.
struct Shown {
  int row, column;  // of its first letter
  std::string word;
};
// The words between the boxes' side frames on a caption row.
std::vector<Shown> CaptionsOnRow(int row) {
  std::string text = HeadlessRowText(row);
  std::vector<Shown> words;
  for (size_t at = 0; at < text.size();) {
    size_t first = text.find_first_not_of(" \xBA", at);
    if (first == std::string::npos) break;
    size_t end = text.find_first_of(" \xBA", first);
    if (end == std::string::npos) end = text.size();
    words.push_back({row, static_cast<int>(first) + 1, text.substr(first, end - first)});
    at = end;
  }
  return words;
}
}  // namespace

TEST_F(ButtonBarTest, AClickOnEachCaptionRunsTheCommandItNames) {
  std::set<ButtonCommand> seen;
  for (int row : {kUpperCaptionRow, kLowerCaptionRow}) {
    std::vector<Shown> captions = CaptionsOnRow(row);
    EXPECT_EQ(captions.size(), 12u) << HeadlessRowText(row);
    for (const Shown& c : captions) {
      auto named = kCommandOfCaption.find(c.word);
      ASSERT_NE(named, kCommandOfCaption.end()) << "a caption that names no command: " << c.word;
      int middle = c.column + static_cast<int>(c.word.size()) / 2;
      EXPECT_EQ(ButtonAt(row, middle), named->second) << c.word;
      EXPECT_EQ(ButtonAt(row - 1, middle), ButtonCommand::kNone) << "the frame above " << c.word;
      EXPECT_EQ(ButtonAt(row + 1, middle), ButtonCommand::kNone) << "the frame below " << c.word;
      seen.insert(named->second);
    }
  }
  EXPECT_EQ(seen.size(), 24u) << "every command has its button";
}

// Readable captions; of each toggle pair the state in force (not paused, not
// capturing, no printer, no screen grab) on green, the other on red; QUIT
// stands out in red on white.
TEST_F(ButtonBarTest, CaptionsAreLegibleAndTheTogglesStartOff) {
  std::map<std::string, uint8_t> attrOf;
  for (int row : {kUpperCaptionRow, kLowerCaptionRow})
    for (const Shown& c : CaptionsOnRow(row)) {
      for (size_t i = 0; i < c.word.size(); ++i) {
        uint8_t attr = HeadlessAttr(row, c.column + static_cast<int>(i));
        EXPECT_NE(attr >> 4, attr & 0x0F) << c.word;
        EXPECT_EQ(attr, HeadlessAttr(row, c.column)) << c.word << " in one colour";
      }
      attrOf[c.word] = HeadlessAttr(row, c.column);
    }
  for (auto [inForce, other] :
       {std::pair{"CONT", "PAUSE"}, {"CapOf", "CapOn"}, {"PrOf", "PrON"}, {"MsOff", "MsOn"}}) {
    EXPECT_EQ(attrOf[inForce], Attr(15, 2)) << inForce;
    EXPECT_EQ(attrOf[other], Attr(15, 4)) << other;
  }
  EXPECT_EQ(attrOf["QUIT"], Attr(4, 15));
  EXPECT_EQ(TextAttribute(), Attr(15, 4));  // colours 15/4 left set
}

// The bytes are the double-line characters of code page 437. QUIT's box takes columns 1 to 8, so
// the ninth byte in row 44 is already the corner of the next box.
TEST_F(ButtonBarTest, BoxesAreWhiteFramesOnGreenAndQuitOnRed) {
  // The frame rows of both button rows: a box per button, joined edge to edge.
  EXPECT_EQ(Text(44, 1, 9), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\xC9");
  EXPECT_EQ(Text(49, 75, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(HeadlessChar(45, 1), 0xBA);
  EXPECT_EQ(HeadlessChar(45, 8), 0xBA);
  EXPECT_EQ(HeadlessAttr(44, 1), Attr(15, 4));   // QUIT
  EXPECT_EQ(HeadlessAttr(47, 1), Attr(15, 2));   // Hangup
  EXPECT_EQ(HeadlessAttr(46, 80), Attr(15, 2));  // Baud
  EXPECT_EQ(HeadlessAttr(45, 7), Attr(4, 15));   // QUIT's caption fills the box
}

// The caption of the state in force turns green and its partner red: kPaused makes PAUSE at column
// 10 green and CONT at column 17 red.
TEST_F(ButtonBarTest, ToggleStatesRecolourOnlyTheirPair) {
  struct Case {
    int code;
    int row, onColumn, offColumn;  // the caption of the state in force, the other
  } cases[] = {
      {toggle::kPaused, 45, 10, 17},    {toggle::kRunning, 45, 17, 10},
      {toggle::kCaptureOn, 45, 23, 30}, {toggle::kCaptureOff, 45, 30, 23},
      {toggle::kPrinterOn, 48, 10, 17}, {toggle::kPrinterOff, 48, 17, 10},
      {toggle::kGrabOn, 48, 23, 30},    {toggle::kGrabOff, 48, 30, 23},
  };
  for (const Case& c : cases) {
    ShowToggleState(c.code);
    EXPECT_EQ(HeadlessAttr(c.row, c.onColumn), Attr(15, 2)) << c.code;
    EXPECT_EQ(HeadlessAttr(c.row, c.offColumn), Attr(15, 4)) << c.code;
  }
  std::string before = HeadlessScreenText();
  // Codes 5 and 14 must change nothing. A stray recolouring would leave the letters as they are,
  // so Setup's attribute is compared as well.
  uint8_t setupAttr = HeadlessAttr(45, 37);
  ShowToggleState(5);
  ShowToggleState(14);
  EXPECT_EQ(HeadlessScreenText(), before);
  EXPECT_EQ(HeadlessAttr(45, 37), setupAttr);
}

// Only the caption rows 45 and 48 answer; frame rows and frame columns give kNone. The click
// ranges are not simply the caption cells: Dial answers from 44 to 48 in row 45, but Name below it
// from 45 to 49, with 44 giving kNone.
TEST(ButtonAtTest, ClickColumnsOfTheCaptionRows) {
  using C = ButtonCommand;
  struct Case {
    int row, column;
    ButtonCommand command;
  } cases[] = {
      {45, 1, C::kNone},   {45, 2, C::kQuit},   {45, 7, C::kQuit},   {45, 8, C::kNone},
      {45, 9, C::kNone},   {45, 10, C::kPause}, {45, 14, C::kPause}, {45, 15, C::kNone},
      {45, 44, C::kDial},  {45, 48, C::kDial},  {45, 49, C::kNone},  {45, 76, C::kBaud},
      {45, 79, C::kBaud},  {45, 80, C::kNone},  {48, 43, C::kNone},  {48, 44, C::kNone},
      {48, 45, C::kName},  {48, 49, C::kName},  {48, 50, C::kNone},  {48, 51, C::kPasw},
      {48, 58, C::kBaSp},  {48, 64, C::kEsc},   {48, 70, C::kEntr},  {48, 79, C::kCls},
      {48, 2, C::kHangup}, {44, 2, C::kNone},   {46, 5, C::kNone},   {47, 45, C::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ButtonAt(c.row, c.column), c.command) << c.row << "," << c.column;
}
