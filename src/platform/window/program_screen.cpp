/*
 * Runs a libvterm terminal and paints its cells into a pixel buffer with the PC's font and
 * palette. Feed passes the program's bytes to libvterm, whose callbacks mark changed cells dirty
 * and note the cursor, mouse mode and bell; Update then redraws the dirty cells and reports their
 * rectangles. In the other direction, keys and mouse events become bytes in output_, which
 * TakeOutput hands over. Replies of libvterm to the program's queries land there too, so output
 * can be waiting after Feed as well as after a key.
 */
#include "platform/window/program_screen.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/console/cp437.h"
#include "platform/console/font8x8.h"
#include "platform/console/vga_palette.h"

namespace {
constexpr int kCell = 8;  // 80x50 cells of 8x8 pixels make the 640x400 picture
static_assert(ProgramScreen::kColumns * kCell == kPictureWidth &&
              ProgramScreen::kRows * kCell == kPictureHeight);
// The VGA colour of each ANSI one.
constexpr int kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Stands in for a character that the PC's set and the substitutes below lack.
constexpr uint8_t kMissingGlyph = 0xFE;

VTermColor VtermColour(const Rgb& c) {
  VTermColor colour;
  vterm_color_rgb(&colour, c.r, c.g, c.b);
  return colour;
}
}  // namespace

// The reverse table is built at the first call and kept; later calls are one lookup.
uint8_t Cp437ForCodePoint(uint32_t codePoint) {
  static const std::unordered_map<uint32_t, uint8_t> kCodes = [] {
    std::unordered_map<uint32_t, uint8_t> codes;
    // Counting down lets the lowest code win where several codes share a code point. Code 0 is
    // left out.
    for (int code = 255; code >= 1; --code)
      codes[Cp437CodePoint(static_cast<uint8_t>(code))] = code;
    codes[' '] = ' ';
    // Lines the PC's set lacks, as its nearest.
    for (auto [from, to] :
         std::initializer_list<std::pair<uint32_t, uint8_t>>{{0x256D, 0xDA},
                                                             {0x256E, 0xBF},
                                                             {0x256F, 0xD9},
                                                             {0x2570, 0xC0},  // rounded corners
                                                             {0x2501, 0xC4},
                                                             {0x2503, 0xB3},
                                                             {0x250F, 0xDA},
                                                             {0x2513, 0xBF},  // heavy lines
                                                             {0x2517, 0xC0},
                                                             {0x251B, 0xD9},
                                                             {0x2014, '-'},
                                                             {0x2013, '-'},
                                                             {0x2018, '\''},
                                                             {0x2019, '\''},
                                                             {0x201C, '"'},
                                                             {0x201D, '"'}})
      codes[from] = to;
    return codes;
  }();
  auto found = kCodes.find(codePoint);
  return found == kCodes.end() ? kMissingGlyph : found->second;
}

// The order matters: palette and default colours are set on the state layer first, then the screen
// layer gets its callbacks, and the reset comes last so that what it reports reaches this object.
ProgramScreen::ProgramScreen()
    : pixels_(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0),
      dirty_(static_cast<size_t>(kRows) * kColumns, true) {
  vt_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &ProgramScreen::OnOutput, this);
  VTermState* state = vterm_obtain_state(vt_);
  for (int i = 0; i < 16; ++i) {
    // ANSI and VGA order red and blue differently. ANSI 1 (red) takes VGA 4; ANSI 9 takes 4 + 8 =
    // 12, light red.
    VTermColor colour = VtermColour(kVgaPalette[kVgaOfAnsi[i % 8] + (i >= 8 ? 8 : 0)]);
    vterm_state_set_palette_color(state, i, &colour);
  }
  VTermColor fg = VtermColour(kVgaPalette[7]), bg = VtermColour(kVgaPalette[0]);
  vterm_state_set_default_colors(state, &fg, &bg);
  // Bold text in one of the first eight colours is shown in its bright counterpart, as the 8x8
  // font has no bold form.
  vterm_state_set_bold_highbright(state, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer and does not copy the table.
  static const VTermScreenCallbacks kCallbacks = {
      .damage = &ProgramScreen::OnDamage,
      .moverect = nullptr,
      .movecursor = &ProgramScreen::OnMoveCursor,
      .settermprop = &ProgramScreen::OnProperty,
      .bell = &ProgramScreen::OnBell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

ProgramScreen::~ProgramScreen() {
  // This frees the state and screen layers too; screen_ must not be freed by itself.
  vterm_free(vt_);
}

void ProgramScreen::Feed(const char* bytes, size_t length) {
  vterm_input_write(vt_, bytes, length);
  // Hands over damage that libvterm may still hold back, so the next Update sees all that these
  // bytes changed.
  vterm_screen_flush_damage(screen_);
}

void ProgramScreen::Key(VTermKey key, VTermModifier mod) {
  vterm_keyboard_key(vt_, key, mod);
}

void ProgramScreen::Character(uint32_t codePoint, VTermModifier mod) {
  // Ctrl with a letter or one of @[\]^_ is its control code, as every
  // terminal sends it (libvterm would encode Ctrl-I, -J, -M and -[ as CSI u).
  uint32_t upper = codePoint >= 'a' && codePoint <= 'z' ? codePoint - 32 : codePoint;
  // Ctrl-C: 'c' becomes 'C' (43h), and 43h & 1Fh is 03h. With Alt an escape byte goes before it.
  // These bytes bypass libvterm and join the same queue, so the order of typing is kept.
  if ((mod & VTERM_MOD_CTRL) && upper >= '@' && upper <= '_') {
    if (mod & VTERM_MOD_ALT) output_ += '\x1b';
    output_ += static_cast<char>(upper & 0x1F);
    return;
  }
  vterm_keyboard_unichar(vt_, codePoint, mod);
}

void ProgramScreen::Mouse(int row, int column, int button, bool pressed, VTermModifier mod) {
  // libvterm reports buttons whether or not the program asked.
  if (mouseMode_ == VTERM_PROP_MOUSE_NONE) return;
  // The move comes first, since libvterm reports a button at the last position it was told. Button
  // 0 means a move alone.
  vterm_mouse_move(vt_, row, column, mod);
  if (button > 0) vterm_mouse_button(vt_, button, pressed, mod);
}

// The swap empties the queue, so bytes are handed out once; the caller must send what it takes.
std::string ProgramScreen::TakeOutput() {
  std::string out;
  out.swap(output_);
  return out;
}

bool ProgramScreen::TakeBell() {
  bool rang = bell_;
  bell_ = false;
  return rang;
}

// The end row and column of a VTermRect are exclusive, and the rectangle is clipped to the screen.
int ProgramScreen::OnDamage(VTermRect rect, void* self) {
  auto* s = static_cast<ProgramScreen*>(self);
  for (int r = std::max(0, rect.start_row); r < std::min(kRows, rect.end_row); ++r)
    for (int c = std::max(0, rect.start_col); c < std::min(kColumns, rect.end_col); ++c)
      s->Touch(r, c);
  return 1;
}

int ProgramScreen::OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* self) {
  auto* s = static_cast<ProgramScreen*>(self);
  // The cursor is painted as part of its cell, so the cell it leaves must be redrawn as well as
  // the one it enters.
  s->Touch(old.row, old.col);
  s->Touch(pos.row, pos.col);
  s->cursor_ = pos;
  s->cursorVisible_ = visible != 0;
  return 1;
}

int ProgramScreen::OnProperty(VTermProp prop, VTermValue* value, void* self) {
  auto* s = static_cast<ProgramScreen*>(self);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      s->cursorVisible_ = value->boolean != 0;
      // Showing, hiding or reshaping the cursor damages no text, so its cell has to be marked
      // here.
      s->Touch(s->cursor_.row, s->cursor_.col);
      break;
    case VTERM_PROP_CURSORSHAPE:
      s->cursorShape_ = value->number;
      s->Touch(s->cursor_.row, s->cursor_.col);
      break;
    case VTERM_PROP_MOUSE:
      // Mouse checks this mode and drops events while it is VTERM_PROP_MOUSE_NONE.
      s->mouseMode_ = value->number;
      break;
    default:
      break;
  }
  return 1;
}

int ProgramScreen::OnBell(void* self) {
  static_cast<ProgramScreen*>(self)->bell_ = true;
  return 1;
}

void ProgramScreen::OnOutput(const char* bytes, size_t length, void* self) {
  static_cast<ProgramScreen*>(self)->output_.append(bytes, length);
}

// Cells outside the screen are ignored, which lets callbacks pass cursor positions unchecked.
// pending_ must be set along with a dirty cell, or Update returns without looking.
void ProgramScreen::Touch(int row, int column) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
  dirty_[static_cast<size_t>(row) * kColumns + column] = true;
  pending_ = true;
}

// Builds the cell as eight rows of bits, adds lines and cursor to those bits, then writes ink for
// set bits and paper for clear ones.
void ProgramScreen::DrawCell(int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  VTermColor fg = cell.fg, bg = cell.bg;
  // A cell's colour may be a palette index or a default; the rgb fields read below hold good after
  // this conversion.
  vterm_screen_convert_color_to_rgb(screen_, &fg);
  vterm_screen_convert_color_to_rgb(screen_, &bg);
  uint32_t ink = static_cast<uint32_t>(fg.rgb.red) << 16 | fg.rgb.green << 8 | fg.rgb.blue;
  uint32_t paper = static_cast<uint32_t>(bg.rgb.red) << 16 | bg.rgb.green << 8 | bg.rgb.blue;
  if (cell.attrs.reverse) std::swap(ink, paper);
  uint32_t ch = cell.chars[0];
  // The right half of a wide character, or nothing written: a blank.
  uint8_t code = ch == 0 || ch > 0x10FFFF ? ' ' : Cp437ForCodePoint(ch);
  std::array<uint8_t, kCell> rows{};
  std::copy_n(Glyph8x8(code), kCell, rows.begin());
  // Lines are whole rows of set bits: underline takes the bottom row, strike row 4.
  if (cell.attrs.underline) rows[kCell - 1] = 0xFF;
  if (cell.attrs.strike) rows[kCell / 2] = 0xFF;
  bool cursor = cursorVisible_ && row == cursor_.row && column == cursor_.col;
  if (cursor) {
    if (cursorShape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE) {
      rows[kCell - 2] = rows[kCell - 1] = 0xFF;
    } else if (cursorShape_ == VTERM_PROP_CURSORSHAPE_BAR_LEFT) {
      for (uint8_t& bits : rows) bits |= 0x80;
    } else {
      // A block cursor swaps the colours. On a reversed cell this swaps them back, so the cursor
      // still stands out from reversed text around it.
      std::swap(ink, paper);
    }
  }
  // The first pixel of row 2, column 3 is 2 * 8 * 640 + 3 * 8 = 10264.
  uint32_t* out =
      pixels_.data() + static_cast<size_t>(row) * kCell * kPictureWidth + column * kCell;
  for (int y = 0; y < kCell; ++y, out += kPictureWidth)
    for (int x = 0; x < kCell; ++x) out[x] = (rows[y] & (0x80 >> x)) ? ink : paper;
}

// Appends to changed without clearing it, at most one rectangle per text row.
void ProgramScreen::Update(std::vector<PixelRect>& changed) {
  if (!pending_) return;
  pending_ = false;
  for (int r = 0; r < kRows; ++r) {
    int first = -1, last = -1;
    for (int c = 0; c < kColumns; ++c) {
      size_t i = static_cast<size_t>(r) * kColumns + c;
      if (!dirty_[i]) continue;
      dirty_[i] = false;
      DrawCell(r, c);
      if (first < 0) first = c;
      last = c;
    }
    // The rectangle spans the first to the last redrawn cell, unchanged ones between included:
    // columns 3 and 10 of row 2 give x 24, y 16, width 64, height 8.
    if (first >= 0)
      changed.push_back({first * kCell, r * kCell, (last - first + 1) * kCell, kCell});
  }
}

// Gives one code page 437 byte per column, not UTF-8, with trailing blanks kept. It reads
// libvterm's cells directly, so it does not depend on Update and leaves the dirty marks alone.
std::string ProgramScreen::RowText(int row) const {
  std::string text;
  for (int c = 0; c < kColumns; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
    uint32_t ch = cell.chars[0];
    text += static_cast<char>(ch == 0 || ch > 0x10FFFF ? ' ' : Cp437ForCodePoint(ch));
  }
  return text;
}
