/*
 * Runs a table of byte strings through the terminal interpreter and compares the resulting screen
 * with what each entry expects. An entry holds the bytes, the cursor position afterwards and,
 * where wanted, runs of cells and the current attribute. One parameterised test body serves the
 * whole table: the fixture sets up a fresh terminal with a window of rows 2 to 42, the bytes are
 * written in one call, and then the cursor, the cells and the rows just outside the window are
 * checked. A new sequence needs only a new entry.
 */
#include "emulation/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulation/ansi_fixture.h"
#include "platform/headless.h"
#include "platform/video.h"

namespace {
// Decimal codes for the Bytes lists, where they stand among plain numeric arguments. ESC can
// itself be an argument: {V, 1, ESC} sets attribute 0x1B and starts no sequence.
constexpr int V = 22, Y = 25, ESC = 27;

// Cells from (col, row) on hold the text; attr -1 leaves the attribute open.
struct CellRun {
  // Counted from 1 on the whole screen, not within the window, so the window's first row is 2.
  int col, row;
  // Blanks are compared too: "AAAAA " also proves that a repeat of five stopped after the fifth A.
  // A run must fit in its row, because only that row's text is searched.
  std::string text;
  // Zero could not mean "open", since 0x00, black on black, is a real attribute that the case
  // Black expects.
  int attr = -1;
};

// An entry may leave out its last member, and the current attribute then goes unchecked; cells is
// {} when only the cursor or the attribute matters.
struct AnsiCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // Starts from a cleared window with the cursor at column 1, row 2 and attribute 6. In a literal,
  // a hex digit must not directly follow \x1b: "\x1b" "A" is written in two pieces because \x1bA
  // would be read as a single escape.
  std::string bytes;
  // In screen cells as well. CSI positions count rows within the window, so 5;10f ends at row 6,
  // but AVATAR 22 8 takes screen rows, so its 10, 20 ends at row 10, column 20.
  int col, row;  // the cursor afterwards
  // Runs may overlap, to check the text of a longer stretch and the attribute of only part of it.
  // AvatarClearAreaKeepsTheAttribute does so: its size bytes 1, 2 clear two rows of three columns,
  // and the d in the fourth column must survive.
  std::vector<CellRun> cells;
  // This is what later text would be drawn with, and it can differ from the cells just filled:
  // AVATAR 13 paints its area with 0x1F and leaves the current attribute at 6.
  int attr = -1;  // the current attribute afterwards
};

// The length decides how far a check reaches: Fill(' ', 77) from column 4 ends exactly at column
// 80.
std::string Fill(char c, int n) {
  return std::string(n, c);
}

// A number takes another digit only while it is below 199: 198 grows to 1989, but in 2000A the
// last 0 comes after 200, so it ends the sequence and is shown with the A. Attributes use PC
// colour numbers, with the background in bits 4 to 6, bright as 8 and blink as 0x80: 1;31;44 gives
// 0x10 + 8 + 4 = 0x1C. Reverse swaps the two colours but not bright or blink, hence 0x49. Ten
// parameters are kept, so after 0 and nine 1s the 44 and 31 are lost.
const std::vector<AnsiCase> kCases = {
    // Text, wrapping and scrolling.
    {"PlainText", "AB", 3, 2, {{1, 2, "AB", 6}}, 6},
    {"WrapsAtTheRightEdgeAtOnce", At(79, 5) + "XY", 1, 6, {{79, 5, "XY"}}},
    {"WrapThenNextCharacter", At(79, 5) + "XYZ", 2, 6, {{79, 5, "XY"}, {1, 6, "Z"}}},
    {"BottomRightCellScrollsTheWindow",
     "top" + At(80, 42) + "X",
     1,
     42,
     {{1, 2, "   "}, {80, 41, "X"}, {1, 42, Fill(' ', 80), 6}}},
    // Cursor positioning and the 199 rule.
    {"HomeWithoutParameters", At(30, 20) + Csi("H"), 1, 2, {}},
    {"HomeWithZeros", At(30, 20) + Csi("0;0H"), 1, 2, {}},
    {"RowOnly", Csi("5H"), 1, 6, {}},
    {"EmptyFirstParameterIsNotCounted", Csi(";5H"), 1, 6, {}},
    {"RowAndColumnWithF", Csi("5;10f"), 10, 6, {}},
    {"PositionLimitedToTheWindow", Csi("99;99H"), 80, 42, {}},
    {"LargestNumbersLimitedToTheWindow", Csi("1989;1989H"), 80, 42, {}},
    {"UpOne", At(10, 10) + Csi("A"), 10, 9, {}},
    {"UpZeroMeansOne", At(10, 10) + Csi("0A"), 10, 9, {}},
    {"UpStopsAtTop", At(10, 10) + Csi("99A"), 10, 2, {}},
    {"DownStopsAtBottom", At(10, 10) + Csi("99B"), 10, 42, {}},
    {"RightStopsAtRightEdge", At(10, 10) + Csi("99C"), 80, 10, {}},
    {"LeftStopsAtLeftEdge", At(10, 10) + Csi("99D"), 1, 10, {}},
    {"MovesUseTheFirstParameter", At(10, 10) + Csi("2;3C"), 12, 10, {}},
    {"NumberOf199IsRead", At(10, 10) + Csi("199A"), 10, 2, {}},
    {"DigitAfter199IsShown", At(1, 10) + Csi("2000A"), 3, 10, {{1, 10, "0A"}}},
    {"DigitAfter199InSecondParameter", Csi("198;1999H"), 3, 2, {{1, 2, "9H"}}},
    // Colours.
    {"BrightRedOnBlue", Csi("1;31;44mX"), 2, 2, {{1, 2, "X", 0x1C}}, 0x1C},
    {"ReverseSwapsColoursKeepsBright", Csi("1;31;44m") + Csi("7m"), 1, 2, {}, 0x49},
    {"SecondReverseSwapsBack", Csi("1;31;44m") + Csi("7m") + Csi("7m"), 1, 2, {}, 0x1C},
    {"ReverseKeepsBlinkBit", Csi("0;5;32;41m") + Csi("7m"), 1, 2, {}, 0xA4},
    {"EmptyMeansReset", Csi("1;31;44m") + Csi("m"), 1, 2, {}, 7},
    {"EmptyParametersMeanReset", Csi("1;44m") + Csi(";m"), 1, 2, {}, 7},
    {"BlinkSetsBitSeven", Csi("0;5m"), 1, 2, {}, 0x87},
    {"IgnoredRenditions", Csi("0;2;3;4;6;8;22;27;39;49;38m"), 1, 2, {}, 7},
    {"BoldIsNotClearedBy22", Csi("0;1m") + Csi("22m"), 1, 2, {}, 0x0F},
    {"Black", Csi("0;30m"), 1, 2, {}, 0x00},
    {"Red", Csi("0;31m"), 1, 2, {}, 0x04},
    {"Green", Csi("0;32m"), 1, 2, {}, 0x02},
    {"Yellow", Csi("0;33m"), 1, 2, {}, 0x06},
    {"Blue", Csi("0;34m"), 1, 2, {}, 0x01},
    {"Magenta", Csi("0;35m"), 1, 2, {}, 0x05},
    {"Cyan", Csi("0;36m"), 1, 2, {}, 0x03},
    {"White", Csi("0;37m"), 1, 2, {}, 0x07},
    {"BackgroundsUseTheSameMap", Csi("0;41m") + Csi("44m"), 1, 2, {}, 0x17},
    {"BackgroundCyan", Csi("0;46m"), 1, 2, {}, 0x37},
    {"ParametersBeyondTheTenthAreDiscarded",
     Csi("0;1;1;1;1;1;1;1;1;1;44;31mX"),
     2,
     2,
     {{1, 2, "X", 0x0F}},
     0x0F},
    // Save, restore, erase.
    {"SaveAndRestore", At(5, 5) + Csi("s") + At(20, 20) + Csi("u"), 5, 5, {}},
    {"RestoreWithoutSaveGoesToTheCorner", At(20, 20) + Csi("u"), 1, 2, {}},
    {"EraseDisplayWhateverTheParameter",
     "abc" + Csi("1;44m") + At(9, 9) + Csi("1J"),
     1,
     2,
     {{1, 2, "   ", 0x1E}, {80, 42, " ", 0x1E}},
     0x1E},
    {"EraseLineFromTheCursor",
     "abcdef" + Csi("3D") + Csi("1;44m") + Csi("2K"),
     4,
     2,
     {{1, 2, "abc", 6}, {4, 2, Fill(' ', 77), 0x1E}}},
    // Unknown finals and escapes.
    {"UnknownFinalShownAsText", Csi("?7h"), 4, 2, {{1, 2, "?7h"}}},
    {"UnknownFinalAfterParameters", Csi("5x"), 2, 2, {{1, 2, "x"}}},
    {"EscapeInsideCsiStartsAgain", Csi("5") + Csi("3C"), 4, 2, {{1, 2, "   "}}},
    {"ControlByteEndsCsiAndIsObeyed", "ab" + Csi("5\r"), 1, 2, {{1, 2, "ab"}}},
    {"EscapeWithoutBracketIsDropped",
     "\x1b"
     "A",
     2,
     2,
     {{1, 2, "A"}}},
    {"DoubleEscapeWaitsAfterTheSecond", "\x1b\x1b[3C", 4, 2, {{1, 2, "   "}}},
    // Control characters.
    {"FormFeedClearsWithCyan",
     Csi("1;44m") + "abc\x0c",
     1,
     2,
     {{1, 2, "   ", 3}, {80, 42, " ", 3}},
     3},
    {"BackspaceAtLeftEdgeDoesNothing", At(1, 5) + "\b", 1, 5, {}},
    {"BackspaceErasesTheCell", "AB\b", 2, 2, {{1, 2, "A ", 6}}},
    {"TabFromColumnOne", "\t", 8, 2, {}},
    {"TabFromEight", At(8, 3) + "\t", 16, 3, {}},
    {"TabFromNine", At(9, 3) + "\t", 16, 3, {}},
    {"TabFrom75", At(75, 3) + "\t", 80, 3, {}},
    {"TabFrom80", At(80, 3) + "\t", 80, 3, {}},
    {"CarriageReturnAndLineFeed", "ab\r\ncd", 3, 3, {{1, 2, "ab"}, {1, 3, "cd"}}},
    {"LineFeedKeepsTheColumn", "ab\ncd", 5, 3, {{3, 3, "cd"}}},
    {"LineFeedAtBottomScrolls", At(5, 42) + "x\ny", 7, 42, {{5, 41, "x"}, {6, 42, "y"}}},
    {"BellMovesNothing", "a\ab", 3, 2, {{1, 2, "ab"}}},
    {"UnlistedControlBytesAreCharacters",
     Bytes({0,  1,  2,  3,  4,  5,  6,  11, 14, 15, 16,  17, 18,
            19, 20, 21, 23, 24, 26, 28, 29, 30, 31, 127, 255}),
     26,
     2,
     {{1, 2, Bytes({0,  1,  2,  3,  4,  5,  6,  11, 14, 15, 16,  17, 18,
                    19, 20, 21, 23, 24, 26, 28, 29, 30, 31, 127, 255}),
       6}}},
    // AVATAR commands.
    {"AvatarSetAttribute", Bytes({V, 1, 0x1F}) + "X", 2, 2, {{1, 2, "X", 0x1F}}, 0x1F},
    {"AvatarEscapeIsAnArgument", Bytes({V, 1, ESC}) + "X", 2, 2, {{1, 2, "X", 0x1B}}, 0x1B},
    {"AvatarBlink", Bytes({V, 2}), 1, 2, {}, 0x86},
    {"AvatarUpStopsAtTop", Bytes({V, 3}), 1, 2, {}},
    {"AvatarUp", At(5, 5) + Bytes({V, 3}), 5, 4, {}},
    {"AvatarDown", At(5, 5) + Bytes({V, 4}), 5, 6, {}},
    {"AvatarDownStopsAtBottom", At(5, 42) + Bytes({V, 4}), 5, 42, {}},
    {"AvatarLeft", At(5, 5) + Bytes({V, 5}), 4, 5, {}},
    {"AvatarLeftStopsAtLeft", At(1, 5) + Bytes({V, 5}), 1, 5, {}},
    {"AvatarRight", At(5, 5) + Bytes({V, 6}), 6, 5, {}},
    {"AvatarRightStopsAtRight", At(80, 5) + Bytes({V, 6}), 80, 5, {}},
    {"AvatarClearToEndOfLine",
     "abcdef" + Csi("3D") + Bytes({V, 1, 0x20, V, 7}),
     4,
     2,
     {{1, 2, "abc", 6}, {4, 2, Fill(' ', 77), 0x20}}},
    {"AvatarLocate", Bytes({V, 8, 10, 20}), 20, 10, {}},
    {"AvatarLocatePulledIntoWindow", Bytes({V, 8, 1, 1}), 1, 2, {}},
    {"AvatarLocateFarOut", Bytes({V, 8, 99, 99}), 80, 42, {}},
    {"AvatarLocateWithEscapeBytes", Bytes({V, 8, ESC, ESC}), 27, 27, {}},
    {"AvatarInsertMode",
     At(1, 5) + "ABCDE" + At(79, 5) + "yz" + At(1, 5) + Bytes({V, 9}) + "X",
     2,
     5,
     {{1, 5, "XABCDE"}, {79, 5, " y"}}},
    {"AvatarCommandEndsInsertMode",
     "ABC" + Csi("H") + Bytes({V, 9, V, 6}) + "X",
     3,
     2,
     {{1, 2, "AXC"}}},
    {"RepeatCharacterIgnoresInsertMode",
     "ABC" + Csi("H") + Bytes({V, 9, Y, 'x', 2}),
     3,
     2,
     {{1, 2, "xxC"}}},
    {"PatternRepeatKeepsInsertMode",
     "ABC" + Csi("H") + Bytes({V, 9, V, Y, 1, 'x', 1}) + "y",
     3,
     2,
     {{1, 2, "xyABC"}}},
    {"AvatarScrollAreaUp",
     At(1, 3) + "a" + At(1, 4) + "b" + At(1, 5) + "c" + Bytes({V, 10, 1, 3, 1, 5, 80}),
     2,
     5,
     {{1, 3, "b"}, {1, 4, "c"}, {1, 5, " "}}},
    {"AvatarScrollAreaZeroLinesBlanks",
     At(1, 3) + "a" + At(1, 4) + "b" + Bytes({V, 10, 0, 3, 1, 4, 80}),
     2,
     4,
     {{1, 3, " "}, {1, 4, " "}}},
    {"AvatarScrollAreaPulledIntoWindow",
     "a" + At(1, 3) + "b" + Bytes({V, 10, 1, 1, 0, 3, 200}),
     2,
     3,
     {{1, 2, "b"}, {1, 3, " "}}},
    {"AvatarScrollAreaDown",
     At(1, 3) + "a" + At(1, 4) + "b" + At(1, 5) + "c" + Bytes({V, 11, 1, 3, 1, 5, 80}),
     2,
     5,
     {{1, 3, " "}, {1, 4, "a"}, {1, 5, "b"}}},
    {"AvatarClearAreaKeepsTheAttribute",
     At(5, 10) + "abcd" + At(5, 11) + "efgh" + At(5, 10) + Bytes({V, 12, 0x1F, 1, 2}),
     5,
     10,
     {{5, 10, "   d"}, {5, 11, "   h"}, {5, 10, "   ", 0x1F}, {5, 11, "   ", 0x1F}},
     6},
    {"AvatarInitializeArea",
     At(5, 10) + Bytes({V, 13, 0x1F, 'X', 1, 2}),
     5,
     10,
     {{4, 10, " XXX ", -1}, {5, 10, "XXX", 0x1F}, {5, 11, "XXX", 0x1F}, {5, 12, "   "}},
     6},
    {"AvatarInitializeAreaPulledIntoWindow",
     At(78, 41) + Bytes({V, 13, 0x2E, '#', 255, 255}),
     78,
     41,
     {{77, 41, " ###"}, {78, 42, "###", 0x2E}}},
    {"AvatarDeleteCharacter",
     "ABCDE" + At(80, 2) + Bytes({V, 1, 0x1F}) + Csi("H") + Csi("C") + Bytes({V, 14}),
     2,
     2,
     {{1, 2, "ACDE ", 6}, {80, 2, " ", 0x1F}}},
    {"AvatarUnknownCodeShown", Bytes({V, 'Z'}), 2, 2, {{1, 2, "Z"}}},
    {"AvatarUnknownCodeEscapeStartsSequence", Bytes({V, ESC}) + "[3C", 4, 2, {{1, 2, "   "}}},
    {"RepeatCharacterZeroWritesNothing", Bytes({Y, 'A', 0}), 1, 2, {{1, 2, " "}}},
    {"RepeatCharacter", Bytes({Y, 'A', 5}), 6, 2, {{1, 2, "AAAAA "}}},
    {"RepeatCharacterEscape", Bytes({Y, ESC, 3}), 4, 2, {{1, 2, Bytes({ESC, ESC, ESC})}}},
    {"RepeatCharacterScrollsAtTheBottom",
     At(1, 42) + Bytes({Y, 'A', 200}),
     41,
     42,
     {{1, 40, Fill('A', 80)}, {1, 41, Fill('A', 80)}, {1, 42, Fill('A', 40) + Fill(' ', 40)}}},
    {"PatternRepeat", Bytes({V, Y, 2, 'a', 'b', 3}), 7, 2, {{1, 2, "ababab "}}},
    {"PatternWithSequence", Bytes({V, Y, 4, ESC, '[', 'C', 'x', 2}), 5, 2, {{1, 2, " x x "}}},
    {"NestedPatternRepeat", Bytes({V, Y, 6, V, Y, 1, 'a', 3, 'b', 2}), 9, 2, {{1, 2, "aaabaaab"}}},
    {"TwiceNestedPatternRepeat",
     Bytes({V, Y, 11, V, Y, 6, V, Y, 1, 'a', 2, 'b', 2, 'c', 1}),
     8,
     2,
     {{1, 2, "aabaabc "}}},
    {"EmptyPatternTakesItsCount", Bytes({V, Y, 0, 5}) + "x", 2, 2, {{1, 2, "x "}}},
    {"NestedRepeatUnfinishedInThePatternContinues",
     Bytes({V, Y, 3, V, Y, 1, 1, 'z', 3}),
     4,
     2,
     {{1, 2, "zzz "}}},
    // Music is collected, not shown.
    {"MusicTextIsNotShown", Csi("MFT120CDE\x0e") + "x", 2, 2, {{1, 2, "x "}}},
    {"MusicNeedsF", Csi("MB") + "x", 3, 2, {{1, 2, "Bx"}}},
    {"EscapeAbandonsMusic", Csi("MFCDE") + Csi("3C") + "x", 5, 2, {{1, 2, "   x"}}},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of AnsiCase.
// Without it a failure would print the entry as raw object bytes.
void PrintTo(const AnsiCase& c, std::ostream* os) {
  *os << c.name;
}

// AnsiTest is not a parameterised fixture, so the parameter interface is mixed in here. SetUp
// still runs before each entry, and no cursor, attribute or half-read sequence carries over from
// the one before.
class AnsiTableTest : public AnsiTest, public ::testing::WithParamInterface<AnsiCase> {};
}  // namespace

TEST_P(AnsiTableTest, BytesGiveCellsAndCursor) {
  const AnsiCase& c = GetParam();
  // Has to come after SetUp, which sets the video mode and would wipe the marks, and before the
  // bytes that might damage them.
  FillBorderRows();
  Write(c.bytes);
  EXPECT_EQ(AnsiCursorColumn(), c.col);
  EXPECT_EQ(AnsiCursorRow(), c.row);
  // The interpreter's own position and the display's cursor are checked separately, as one could
  // move without the other. The display counts from 0, hence the + 1.
  DisplayState display = VideoDisplayState();
  EXPECT_EQ(display.cursorColumn + 1, c.col) << "hardware cursor";
  EXPECT_EQ(display.cursorRow + 1, c.row) << "hardware cursor";
  // Looks at the screen only after the whole string has run, so entries describe final places: an
  // X written at the bottom right corner is expected in row 41, since the window scrolls at once.
  for (const CellRun& run : c.cells) {
    EXPECT_EQ(HeadlessRowText(run.row).substr(run.col - 1, run.text.size()), run.text)
        << "row " << run.row << " from column " << run.col;
    if (run.attr < 0) continue;
    // One attribute holds for the whole run, blanks included, which is how erased cells are shown
    // to have taken the right colours.
    for (size_t i = 0; i < run.text.size(); ++i)
      EXPECT_EQ(HeadlessAttr(run.row, run.col + static_cast<int>(i)), run.attr)
          << "attribute at row " << run.row << " column " << run.col + i;
  }
  if (c.attr >= 0) {
    EXPECT_EQ(AnsiAttribute(), c.attr);
  }
  // Applies to each entry, so scrolls, fills and moves aimed far outside the window are also shown
  // to leave rows 1 and 43 alone.
  ExpectBorderRowsUntouched();
}

INSTANTIATE_TEST_SUITE_P(Interpreter, AnsiTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
