// The renderer's bytes fed to libvterm, which stands for the user's terminal:
// what the terminal then shows must be the image, frame after frame.
#include "platform/host/render.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "platform/console/cp437.h"
#include "platform/headless.h"
#include "platform/host/colours.h"
#include "platform/video.h"
#include "support/headless_fixture.h"

namespace {
// libvterm keeps the grid and the cursor position, but reports cursor visibility and shape only
// through a callback, so those two are recorded here. It also holds this object's address, so an
// instance must not be copied or moved.
class FakeTerminal {
 public:
  FakeTerminal() {
    vt_ = vterm_new(kScreenRows, kScreenColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // A lambda without captures converts to the C function pointer libvterm wants; the object
    // comes back through the last argument.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      auto* t = static_cast<FakeTerminal*>(self);
      if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = value->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) t->cursorShape_ = value->number;
      return 1;
    };
    // Registered before the reset, so that properties the reset announces are seen. libvterm keeps
    // the pointer, which is why callbacks_ is a member and not a local.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~FakeTerminal() { vterm_free(vt_); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  CursorShape Shape() const {
    if (!cursorVisible_) return CursorShape::kHidden;
    // A bar would count as an underline too.
    return cursorShape_ == VTERM_PROP_CURSORSHAPE_BLOCK ? CursorShape::kBlock
                                                        : CursorShape::kUnderline;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
};

// Indexed and default colours fail even if they would look the same, so this holds only for 24-bit
// sequences.
bool SameRgb(VTermColor c, const Rgb& rgb) {
  return VTERM_COLOR_IS_RGB(&c) && c.rgb.red == rgb.r && c.rgb.green == rgb.g &&
         c.rgb.blue == rgb.b;
}

// "" when the terminal shows the image in 24-bit colour; else the first
// difference.
std::string Difference(const FakeTerminal& terminal, const ScreenImage& image) {
  for (int r = 0; r < image.rows; ++r) {
    for (int c = 0; c < image.columns; ++c) {
      // Each cell is a character byte followed by its attribute byte: row 2, column 3 of an
      // 80-column image starts at byte 2 * (2 * 80 + 3) = 326.
      uint8_t ch = image.cells[2 * (r * image.columns + c)];
      uint8_t attr = image.cells[2 * (r * image.columns + c) + 1];
      VTermScreenCell cell = terminal.Cell(r, c);
      // These three characters draw nothing, so the foreground and blink of such a cell are not
      // compared, only its background.
      bool blank = ch == 0 || ch == ' ' || ch == 255;
      // libvterm reports 0 for a cell that was erased or never written.
      uint32_t shown = cell.chars[0] ? cell.chars[0] : ' ';
      // Bit 7 is either blink or the bright background bit. 9Eh is blinking yellow on background 1
      // with blink on, and steady yellow on background 9 with it off.
      int bg = image.blink ? (attr >> 4) & 7 : attr >> 4;
      bool ok = shown == (blank ? ' ' : Cp437CodePoint(ch)) && SameRgb(cell.bg, kVgaPalette[bg]);
      if (!blank)
        ok = ok && SameRgb(cell.fg, kVgaPalette[attr & 15]) &&
             cell.attrs.blink == (image.blink && (attr & 0x80));
      if (!ok)
        return "cell " + std::to_string(r) + "," + std::to_string(c) + " char " +
               std::to_string(ch) + " attr " + std::to_string(attr) + " shows U+" +
               std::to_string(shown);
    }
  }
  if (terminal.Shape() != image.cursor) return "cursor shape";
  // A hidden cursor may be left anywhere.
  if (image.cursor != CursorShape::kHidden &&
      (terminal.Cursor().row != image.cursorRow || terminal.Cursor().col != image.cursorColumn))
    return "cursor position";
  return "";
}

// Leaves blink and the cursor as they were.
void Fill(ScreenImage& image, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < image.rows * image.columns; ++i) {
    image.cells[2 * i] = ch;
    image.cells[2 * i + 1] = attr;
  }
}

TEST(HostRenderTest, RandomChangesKeepTheTerminalEqualToTheImage) {
  FakeTerminal terminal;
  ScreenRenderer renderer(ColourLevel::kTrueColour);
  ScreenImage image;
  Fill(image, ' ', 0x07);
  // The fixed seed gives the same frames in each run, so a failing frame number can be reproduced.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  for (int frame = 0; frame < 300; ++frame) {
    int what = pick(10);
    if (what == 0) {
      for (uint8_t& b : image.cells) b = static_cast<uint8_t>(random());
    } else if (what == 1) {
      // No cell byte changes here, yet each attribute with bit 7 set now looks different, so
      // comparing bytes alone would miss it.
      image.blink = !image.blink;
    } else if (what == 2) {
      // A line of text in one colour, as programs mostly write.
      int row = pick(kScreenRows), column = pick(kScreenColumns);
      uint8_t attr = static_cast<uint8_t>(random());
      for (int c = column; c < kScreenColumns; ++c) {
        image.cells[2 * (row * kScreenColumns + c)] = static_cast<uint8_t>('A' + pick(26));
        image.cells[2 * (row * kScreenColumns + c) + 1] = attr;
      }
    } else {
      // Changes 1 to 20 single bytes, characters and attributes alike, as small updates do.
      for (int n = 1 + pick(20); n > 0; --n)
        image.cells[pick(sizeof image.cells)] = static_cast<uint8_t>(random());
    }
    image.cursor = static_cast<CursorShape>(pick(3));
    image.cursorRow = pick(kScreenRows);
    image.cursorColumn = pick(kScreenColumns);
    std::string out;
    renderer.Frame(image, out);
    terminal.Feed(out);
    // Stops at the first bad frame, since later ones build on the same terminal contents.
    ASSERT_EQ(Difference(terminal, image), "") << "frame " << frame;
  }
}

TEST(HostRenderTest, OnlyChangedCellsAreSent) {
  ScreenRenderer renderer(ColourLevel::kTrueColour);
  ScreenImage image;
  Fill(image, 'x', 0x1E);
  std::string out;
  EXPECT_TRUE(renderer.Frame(image, out));
  // The first frame has nothing to be compared with, so the whole image goes out; 4000 is 50 rows
  // of 80 cells.
  EXPECT_GT(out.size(), 4000u);
  // Emptied so that the next check sees only what the second call adds.
  out.clear();
  EXPECT_FALSE(renderer.Frame(image, out));
  EXPECT_EQ(out, "");
  // One cell, at row 20, column 30, must cost a short cursor move and little more, not a redrawn
  // row.
  image.cells[2 * (20 * 80 + 30)] = 'y';
  EXPECT_TRUE(renderer.Frame(image, out));
  EXPECT_LT(out.size(), 30u) << out;
  // A blank looks the same whatever its foreground: nothing to send.
  Fill(image, ' ', 0x17);
  renderer.Frame(image, out);
  out.clear();
  // Space and 0 are both blanks, and 17h and 1Ch share background 1; only the foreground differs,
  // 7 against 12.
  Fill(image, 0, 0x1C);
  EXPECT_FALSE(renderer.Frame(image, out));
}

TEST(HostRenderTest, InvalidateRedrawsEverything) {
  FakeTerminal terminal;
  ScreenRenderer renderer(ColourLevel::kTrueColour);
  ScreenImage image;
  Fill(image, 0xB1, 0x4E);
  std::string out;
  renderer.Frame(image, out);
  terminal.Feed(out);
  terminal.Feed("\x1b[H\x1b[2J");  // the terminal lost its screen (a resize, a program)
  // The image has not changed, so without this call the renderer would find no difference and
  // leave the terminal empty.
  renderer.Invalidate();
  out.clear();
  renderer.Frame(image, out);
  terminal.Feed(out);
  EXPECT_EQ(Difference(terminal, image), "");
}

TEST(HostRenderTest, ColourLevelsUseTheirOwnSequences) {
  struct Case {
    ColourLevel level;
    std::string sequence;  // how attribute 1Eh (yellow on blue) starts
  } cases[] = {
      {ColourLevel::kTrueColour, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {ColourLevel::k256, "\x1b[0;38;5;227;48;5;19m"},
      {ColourLevel::k16, "\x1b[0;93;44m"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Each sequence starts with 0, so nothing of the previous pen remains. In the 256-colour cube
    // 227 is 16 + 36*5 + 6*5 + 1 and 19 is 16 + 3. With 16 colours, VGA and ANSI number red and
    // blue the other way round: VGA 1 becomes 44 and VGA 14 becomes 93.
    AppendPen(out, c.level, PenFor(0x1E, false, false));
    EXPECT_EQ(out, c.sequence);
  }
}

// The flags come from parts of the attribute: foreground 1 underlines, bit 3 makes bold, bit 7
// blinks, and 70h reverses. They combine, so 09h is both bold and underlined, while the pen's
// colours stay 7 on 0.
TEST(HostRenderTest, MonochromeShowsAttributesAsBoldUnderlineReverse) {
  struct Case {
    uint8_t attr;
    Pen pen;
  } cases[] = {
      {0x07, Pen{}},
      {0x0F, Pen{7, 0, true}},
      {0x01, Pen{7, 0, false, true}},
      {0x09, Pen{7, 0, true, true}},
      {0x70, Pen{7, 0, false, false, false, true}},
      {0x00, Pen{7, 0, false, false, false, false, true}},
      {0x87, Pen{7, 0, false, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(PenFor(c.attr, true, true), c.pen) << int(c.attr);
  std::string out;
  AppendPen(out, ColourLevel::kMono, PenFor(0x70, true, true));
  EXPECT_EQ(out, "\x1b[0;7m");
}

// Cube levels are 0, 95, 135, 175, 215 and 255; greys run from 8 in steps of 10. For 55h (85) grey
// 88 at 240 beats cube level 95, and for AAh (170) grey 168 at 248 beats 175. White is exact only
// in the cube, at 231, as the greys end at 238.
TEST(HostRenderTest, NearestPaletteColoursAreTheXtermOnes) {
  EXPECT_EQ(Nearest256(Rgb{0xAA, 0x55, 0x00}), 130);
  EXPECT_EQ(Nearest256(Rgb{0x55, 0x55, 0x55}), 240);
  EXPECT_EQ(Nearest256(Rgb{0xAA, 0xAA, 0xAA}), 248);
  EXPECT_EQ(Nearest256(Rgb{0xFF, 0xFF, 0xFF}), 231);
}

// An explicit setting overrides both other sources. With "auto", a COLORTERM of truecolor or 24bit
// wins over terminfo's colour count; otherwise 256 gives k256, 0 gives mono, and 8 or -1 gives 16
// colours.
TEST(HostRenderTest, ColourLevelComesFromSettingColortermAndTerminfo) {
  struct Case {
    const char* setting;
    const char* colorTerm;
    int terminfo;
    ColourLevel level;
  } cases[] = {
      {"auto", "truecolor", 8, ColourLevel::kTrueColour},
      {"auto", "24bit", 256, ColourLevel::kTrueColour},
      {"auto", nullptr, 256, ColourLevel::k256},
      {"auto", "", 8, ColourLevel::k16},
      {"auto", nullptr, -1, ColourLevel::k16},
      {"auto", nullptr, 0, ColourLevel::kMono},
      {"256", "truecolor", 8, ColourLevel::k256},
      {"truecolor", nullptr, 0, ColourLevel::kTrueColour},
      {"16", "truecolor", 256, ColourLevel::k16},
      {"mono", "truecolor", 256, ColourLevel::kMono},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseColourLevel(c.setting, c.colorTerm, c.terminfo), c.level)
        << c.setting << " " << (c.colorTerm ? c.colorTerm : "-") << " " << c.terminfo;
}

TEST(HostRenderTest, CursorShapeFollowsTheScanLines) {
  struct Case {
    bool visible;
    uint8_t start, end;
    int height;
    CursorShape shape;
  } cases[] = {
      {true, 6, 7, 8, CursorShape::kUnderline}, {true, 0, 7, 8, CursorShape::kBlock},
      {true, 4, 7, 8, CursorShape::kBlock},     {true, 13, 14, 16, CursorShape::kUnderline},
      {true, 0, 15, 16, CursorShape::kBlock},   {true, 0x26, 7, 8, CursorShape::kHidden},
      {true, 7, 6, 8, CursorShape::kHidden},    {true, 9, 12, 8, CursorShape::kHidden},
      {false, 6, 7, 8, CursorShape::kHidden},   {true, 6, 31, 8, CursorShape::kUnderline},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CursorShapeFor(c.visible, c.start, c.end, c.height), c.shape)
        << int(c.start) << "-" << int(c.end) << "/" << c.height;
}

TEST(HostRenderTest, ShownTextIsTheScreenWithoutTrailingBlanks) {
  ScreenRenderer renderer;
  ScreenImage image;
  Fill(image, ' ', 0x07);
  std::string out;
  // Roomy enough for 50 rows of 80 characters at three UTF-8 bytes each, 12000 bytes, plus line
  // ends.
  char text[16384];
  EXPECT_EQ(renderer.ShownText(text, sizeof text), 0u) << "nothing drawn yet";
  const std::string hello = "Hello";
  for (size_t i = 0; i < hello.size(); ++i) image.cells[2 * i] = hello[i];
  // Row 2 from column 3: code page 437 shows 1 as a face and C4h as a line. The blanks before them
  // are kept, the empty row 1 gives only its line end, and the rows after them give nothing.
  image.cells[2 * (2 * 80 + 3)] = 1;
  image.cells[2 * (2 * 80 + 4)] = 0xC4;
  renderer.Frame(image, out);
  EXPECT_EQ(std::string(text, renderer.ShownText(text, sizeof text)), "Hello\r\n\r\n   ☺─");
  // The blue background does not make a blank count as text.
  Fill(image, 0, 0x1F);
  renderer.Frame(image, out);
  EXPECT_EQ(renderer.ShownText(text, sizeof text), 0u) << "a cleared screen leaves nothing";
}

// ScreenFromVideo reads the emulated video state, which the tests above do not need because they
// build their images by hand.
class ScreenFromVideoTest : public HeadlessTest {};

TEST_F(ScreenFromVideoTest, ShowsTheDisplayedPageAndBlanksGraphics) {
  VideoLoad8x8Font();
  VideoSelectPage(1);
  // A page of 50 rows of 80 cells takes 8000 bytes, and page 1 starts at 8192, so a reader of page
  // 0 would miss the P.
  VideoMemory()[8192] = 'P';
  VideoSetCursorPosition(1, 3, 4);
  ScreenImage image;
  ScreenFromVideo(false, image);
  EXPECT_EQ(image.rows, 50);
  EXPECT_EQ(image.cells[0], 'P');
  EXPECT_EQ(image.cursor, CursorShape::kUnderline);
  EXPECT_EQ(image.cursorRow, 3);
  EXPECT_EQ(image.cursorColumn, 4);
  // In a graphics mode the memory holds pixels, not characters. The image is reused, so the old P
  // must be replaced by a blank and the G must not show through.
  VideoSetMode(0x13);
  VideoMemory()[0] = 'G';
  ScreenFromVideo(false, image);
  EXPECT_EQ(image.cells[0], ' ');
  EXPECT_EQ(image.cursor, CursorShape::kHidden);
}
}  // namespace
