// The screen of an outside program in the window: what it writes drawn in
// the PC's font and colours (24-bit where it asks), and the keys it gets.
#include "platform/window/program_screen.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/console/font8x8.h"
#include "platform/window/program_keys.h"

namespace {
constexpr uint32_t kLightGrey = 0xAAAAAA, kBlack = 0;

uint32_t PixelAt(const ProgramScreen& screen, int row, int column, int x, int y) {
  return screen.Pixels()[(row * 8 + y) * kPictureWidth + column * 8 + x];
}

// The colours of a cell's pixels where its glyph is set and where it is not.
struct CellColours {
  std::set<uint32_t> ink, paper;
};
CellColours ColoursOf(const ProgramScreen& screen, int row, int column, uint8_t code) {
  CellColours c;
  const uint8_t* glyph = Glyph8x8(code);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      (glyph[y] & (0x80 >> x) ? c.ink : c.paper).insert(PixelAt(screen, row, column, x, y));
  return c;
}

ProgramScreen& Drawn(ProgramScreen& screen, const std::string& bytes) {
  screen.Feed(bytes.data(), bytes.size());
  std::vector<PixelRect> changed;
  screen.Update(changed);
  return screen;
}

TEST(ProgramScreenTest, ColoursAreTheVgaOnesForAnsiAndExactFor24Bits) {
  struct Case {
    const char* name;
    std::string bytes;  // draws 'X' at the top left
    uint32_t ink, paper;
  } cases[] = {
      {"defaults", "X", kLightGrey, kBlack},
      {"red on blue in the VGA's order", "\x1b[31;44mX", 0xAA0000, 0x0000AA},
      {"brown is the VGA's", "\x1b[33mX", 0xAA5500, kBlack},
      {"bold is the bright colour", "\x1b[1;32mX", 0x55FF55, kBlack},
      {"bright backgrounds", "\x1b[97;101mX", 0xFFFFFF, 0xFF5555},
      {"256 colours", "\x1b[38;5;196;48;5;21mX", 0xFF0000, 0x0000FF},
      {"24-bit colours", "\x1b[38;2;255;128;1;48;2;3;40;200mX", 0xFF8001, 0x0328C8},
      {"reverse video", "\x1b[31;7mX", kBlack, 0xAA0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramScreen screen;
    Drawn(screen, c.bytes + "\x1b[?25l");  // no cursor over the cell
    CellColours colours = ColoursOf(screen, 0, 0, 'X');
    EXPECT_EQ(colours.ink, std::set<uint32_t>{c.ink});
    EXPECT_EQ(colours.paper, std::set<uint32_t>{c.paper});
  }
}

TEST(ProgramScreenTest, HalfBlocksOfASplashPictureShowTheirTwoColours) {
  ProgramScreen screen;
  // The upper half block, orange over blue, at row 3 column 10.
  Drawn(screen, "\x1b[3;10H\x1b[38;2;255;128;0;48;2;0;0;255m\xE2\x96\x80\x1b[0m\x1b[?25l");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(PixelAt(screen, 2, 9, x, y), y < 4 ? 0xFF8000u : 0x0000FFu) << x << "," << y;
}

TEST(ProgramScreenTest, UnicodeShowsAsTheCodePageGlyphs) {
  ProgramScreen screen;
  // e acute, a double box corner, the upper half block, a shade, the
  // smiling face of code 1, a rounded corner, a euro sign (not in the set).
  Drawn(screen, "\xC3\xA9\xE2\x95\x94\xE2\x96\x80\xE2\x96\x91\xE2\x98\xBA\xE2\x95\xAD\xE2\x82\xAC");
  EXPECT_EQ(screen.RowText(0).substr(0, 8), "\x82\xC9\xDF\xB0\x01\xDA\xFE ");
  // A wide character fills its first cell; the second is blank.
  Drawn(screen, "\r\n\xE4\xB8\x80z");
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "\xFE z");
}

TEST(ProgramScreenTest, OnlyTheCellsThatChangedAreDrawnAgain) {
  ProgramScreen screen;
  std::vector<PixelRect> changed;
  screen.Update(changed);
  ASSERT_FALSE(changed.empty());  // the first picture is whole
  changed.clear();
  screen.Feed("\x1b[10;20H", 8);
  screen.Update(changed);
  changed.clear();
  screen.Feed("ab", 2);
  EXPECT_TRUE(screen.Pending());
  screen.Update(changed);
  ASSERT_EQ(changed.size(), 1u);
  // The two letters and the cursor, which moved on to the third cell.
  EXPECT_EQ(changed[0].x, 19 * 8);
  EXPECT_EQ(changed[0].y, 9 * 8);
  EXPECT_EQ(changed[0].width, 3 * 8);
  EXPECT_EQ(changed[0].height, 8);
  EXPECT_FALSE(screen.Pending());
  changed.clear();
  screen.Update(changed);
  EXPECT_TRUE(changed.empty());
}

TEST(ProgramScreenTest, TheCursorShowsWhereTheProgramLeftItUnlessHidden) {
  ProgramScreen screen;
  Drawn(screen, "\x1b[5;5H");
  // A block: the blank cell in the foreground colour.
  EXPECT_EQ(PixelAt(screen, 4, 4, 0, 0), kLightGrey);
  Drawn(screen, "\x1b[?25l");
  EXPECT_EQ(PixelAt(screen, 4, 4, 0, 0), kBlack);
  Drawn(screen, "\x1b[?25h\x1b[4 q");  // an underline cursor
  EXPECT_EQ(PixelAt(screen, 4, 4, 0, 0), kBlack);
  EXPECT_EQ(PixelAt(screen, 4, 4, 0, 7), kLightGrey);
}

TEST(ProgramScreenTest, KeysReachTheProgramAsAnXtermSendsThem) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    uint16_t mod;
    std::string setup;  // what the program wrote before (its modes)
    std::string sent;
  } cases[] = {
      {"up", SDLK_UP, 0, "", "\x1b[A"},
      {"up in cursor key mode", SDLK_UP, 0, "\x1b[?1h", "\x1bOA"},
      {"ctrl-right", SDLK_RIGHT, KMOD_LCTRL, "", "\x1b[1;5C"},
      {"enter", SDLK_RETURN, 0, "", "\r"},
      {"keypad enter", SDLK_KP_ENTER, 0, "", "\r"},
      {"backspace", SDLK_BACKSPACE, 0, "", "\x7f"},
      {"escape", SDLK_ESCAPE, 0, "", "\x1b"},
      {"tab", SDLK_TAB, 0, "", "\t"},
      {"F1", SDLK_F1, 0, "", "\x1bOP"},
      {"F12", SDLK_F12, 0, "", "\x1b[24~"},
      {"page down", SDLK_PAGEDOWN, 0, "", "\x1b[6~"},
      {"the keypad without Num Lock", SDLK_KP_8, 0, "", "\x1b[A"},
      {"ctrl-x", SDLK_x, KMOD_LCTRL, "", "\x18"},
      {"ctrl-c", SDLK_c, KMOD_RCTRL, "", "\x03"},
      {"ctrl-m is a return", SDLK_m, KMOD_LCTRL, "", "\r"},
      {"ctrl-[ is an escape", SDLK_LEFTBRACKET, KMOD_LCTRL, "", "\x1b"},
      {"alt-x", SDLK_x, KMOD_LALT, "", "\x1bx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramScreen screen;
    screen.Feed(c.setup.data(), c.setup.size());
    screen.TakeOutput();
    EXPECT_TRUE(ProgramKeyPress(screen, c.sym, c.mod));
    EXPECT_EQ(screen.TakeOutput(), c.sent);
  }
}

TEST(ProgramScreenTest, CharactersComeFromTheirTextInputInUtf8) {
  ProgramScreen screen;
  for (auto [sym, mod] : {std::pair{SDLK_a, 0}, std::pair{SDLK_a, int(KMOD_LSHIFT)},
                          std::pair{SDLK_KP_8, int(KMOD_NUM)}, std::pair{SDLK_q, int(KMOD_MODE)}})
    EXPECT_FALSE(ProgramKeyPress(screen, sym, static_cast<uint16_t>(mod))) << sym;
  EXPECT_EQ(screen.TakeOutput(), "");
  ProgramTextInput(screen, "A\xC3\xA9 ");
  EXPECT_EQ(screen.TakeOutput(), "A\xC3\xA9 ");
}

TEST(ProgramScreenTest, QueriesAreAnsweredAndTheBellIsRung) {
  ProgramScreen screen;
  Drawn(screen, "\x1b[12;34H\x1b[6n\a");
  EXPECT_EQ(screen.TakeOutput(), "\x1b[12;34R");
  EXPECT_TRUE(screen.TakeBell());
  EXPECT_FALSE(screen.TakeBell());
  // The mouse is reported only once the program asks for it.
  screen.Mouse(1, 2, 1, true, VTERM_MOD_NONE);
  screen.Mouse(1, 2, 1, false, VTERM_MOD_NONE);
  EXPECT_EQ(screen.TakeOutput(), "");
  Drawn(screen, "\x1b[?1000h\x1b[?1006h");
  screen.Mouse(1, 2, 1, true, VTERM_MOD_NONE);
  screen.Mouse(1, 2, 1, false, VTERM_MOD_NONE);
  EXPECT_EQ(screen.TakeOutput(), "\x1b[<0;3;2M\x1b[<0;3;2m");
  Drawn(screen, "\x1b[?1000l");
  screen.Mouse(4, 5, 1, true, VTERM_MOD_NONE);
  EXPECT_EQ(screen.TakeOutput(), "");
}
}  // namespace
