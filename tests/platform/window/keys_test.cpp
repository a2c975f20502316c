// SDL's key events as the BIOS keys: the same codes the terminal host gives.
#include "platform/window/keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace {
// Checks the translation of SDL key presses and text input by calling the decoders directly, with
// no window or event queue. A press takes one of two routes: DecodeKeyPress fills the list and
// returns kKeys, or returns kCharacter with the list empty and leaves the character to
// DecodeTextInput. IsFullScreenKey is tested on its own.
std::string Key(int scanCode) {
  return ExtendedKey(scanCode);
}

TEST(WindowKeysTest, KeyPressesGiveTheBiosCodes) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    // A list, because one press can give several keys: Alt+comma gives an escape, then the comma.
    // Ctrl with a letter gives its place in the alphabet, so Ctrl+Y is 25, or 0x19.
    std::vector<std::string> keys;
  } cases[] = {
      {SDLK_UP, 0, {Key(scan::kUp)}},
      {SDLK_LEFT, KMOD_LCTRL, {Key(scan::kCtrlLeft)}},
      {SDLK_END, KMOD_LCTRL, {Key(scan::kCtrlEnd)}},
      {SDLK_PAGEUP, KMOD_RCTRL, {Key(scan::kCtrlPgUp)}},
      {SDLK_DELETE, 0, {Key(scan::kDel)}},
      {SDLK_TAB, KMOD_LSHIFT, {Key(scan::kShiftTab)}},
      {SDLK_TAB, 0, {"\t"}},
      {SDLK_RETURN, 0, {"\r"}},
      {SDLK_KP_ENTER, 0, {"\r"}},
      {SDLK_BACKSPACE, 0, {"\b"}},
      {SDLK_ESCAPE, 0, {"\x1b"}},
      {SDLK_F1, 0, {Key(scan::kF1)}},
      {SDLK_F10, KMOD_LSHIFT, {Key(93)}},
      {SDLK_F11, KMOD_LALT, {Key(139)}},
      {SDLK_F12, 0, {Key(scan::kF12)}},
      {SDLK_a, KMOD_LCTRL, {"\x01"}},
      {SDLK_y, KMOD_RCTRL, {"\x19"}},
      {SDLK_x, KMOD_LALT, {Key(45)}},
      {SDLK_1, KMOD_LALT, {Key(120)}},
      {SDLK_COMMA, KMOD_LALT, {"\x1b", ","}},  // Alt without a code of its own
      {SDLK_KP_8, 0, {Key(scan::kUp)}},        // the keypad without Num Lock
      {SDLK_KP_5, 0, {Key(76)}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    EXPECT_EQ(DecodeKeyPress(c.sym, c.mod, keys), KeyPress::kKeys) << c.sym;
    EXPECT_EQ(keys, c.keys) << c.sym;
  }
}

TEST(WindowKeysTest, CharactersComeFromTheirTextInput) {
  // The int casts give the four pairs one type, which the braced list needs.
  for (auto [sym, mod] : {std::pair{SDLK_a, 0}, std::pair{SDLK_a, int(KMOD_LSHIFT)},
                          std::pair{SDLK_KP_8, int(KMOD_NUM)}, std::pair{SDLK_q, int(KMOD_MODE)}}) {
    std::vector<std::string> keys;
    EXPECT_EQ(DecodeKeyPress(sym, static_cast<uint16_t>(mod), keys), KeyPress::kCharacter) << sym;
    // A key left here as well would be typed twice, once more by its text input.
    EXPECT_TRUE(keys.empty());
  }
  std::vector<std::string> keys;
  // UTF-8 sequences of one, two, three and four bytes: ten bytes in, four single-byte keys out.
  DecodeTextInput("A\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80", keys);  // A, e acute, shade, emoji
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "\x82", "\xB0", "?"}));
}

TEST(WindowKeysTest, AltEnterIsTheWindowsOwn) {
  EXPECT_TRUE(IsFullScreenKey(SDLK_RETURN, KMOD_LALT));
  // Num Lock is part of the modifier bits, so comparing them for equality with Alt would miss this
  // press.
  EXPECT_TRUE(IsFullScreenKey(SDLK_KP_ENTER, KMOD_RALT | KMOD_NUM));
  EXPECT_FALSE(IsFullScreenKey(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(IsFullScreenKey(SDLK_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(IsFullScreenKey(SDLK_a, KMOD_LALT));
}
}  // namespace
