// Internal: the screen of an outside program that runs on the window's own
// pseudo-terminal. libvterm reads what the program writes (an xterm's
// controls, UTF-8, 256 and 24-bit colours); the cells are drawn as the
// window draws the PC's screen, 640x400 pixels in the 8x8 font of code page
// 437, with the 16 colours of the VGA for the ANSI ones.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/picture.h"

class ProgramScreen {
 public:
  static constexpr int kRows = 50, kColumns = 80;
  ProgramScreen();
  ~ProgramScreen();
  ProgramScreen(const ProgramScreen&) = delete;
  ProgramScreen& operator=(const ProgramScreen&) = delete;

  // What the program wrote.
  void Feed(const char* bytes, size_t length);
  // Keys and the mouse, encoded as the program asked for them (cursor key
  // mode, mouse reporting); they go out with the terminal's replies.
  void Key(VTermKey key, VTermModifier mod);
  void Character(uint32_t codePoint, VTermModifier mod);
  // A 0-based cell; button 0 for a move, else 1-3 pressed or released.
  void Mouse(int row, int column, int button, bool pressed, VTermModifier mod);
  // What the terminal sends the program (keys, answers to its queries), taken.
  std::string TakeOutput();
  // Whether the program rang the bell since the last look.
  bool TakeBell();

  // Whether cells changed since the last update.
  bool Pending() const { return pending_; }
  // Draws the cells that changed since the last update and adds the
  // rectangles they cover (one per row of cells) to `changed`.
  void Update(std::vector<PixelRect>& changed);
  // 0xRRGGBB, row by row.
  const uint32_t* Pixels() const { return pixels_.data(); }
  // The code page 437 codes a row shows (for the text left on exit, tests).
  std::string RowText(int row) const;

 private:
  static int OnDamage(VTermRect rect, void* self);
  static int OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* self);
  static int OnProperty(VTermProp prop, VTermValue* value, void* self);
  static int OnBell(void* self);
  static void OnOutput(const char* bytes, size_t length, void* self);
  void Touch(int row, int column);
  void DrawCell(int row, int column);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::vector<uint32_t> pixels_;
  std::vector<bool> dirty_;
  std::string output_;
  VTermPos cursor_{0, 0};
  bool cursorVisible_ = true, bell_ = false, pending_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  int mouseMode_ = VTERM_PROP_MOUSE_NONE;  // what the program asked for
};

// The code page 437 code that shows a Unicode character (0xFE, a small
// square, for one it lacks).
uint8_t Cp437ForCodePoint(uint32_t codePoint);
