/*
 * Translates SDL key events into libvterm's keys and modifiers and passes them to the
 * ProgramScreen, which turns them into bytes for the program. ProgramKeyPress handles named keys
 * and Ctrl or Alt combinations; when it answers false, the caller is to wait for the text input
 * event and give that to ProgramTextInput. Sending on both events would type a character twice.
 */
#include "platform/window/program_keys.h"

#include "platform/window/keys.h"

namespace {
VTermModifier ModifiersOf(uint16_t mod) {
  int m = VTERM_MOD_NONE;
  if (mod & KMOD_SHIFT) m |= VTERM_MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= VTERM_MOD_CTRL;
  if ((mod & KMOD_ALT) && !(mod & KMOD_MODE)) m |= VTERM_MOD_ALT;  // AltGr types characters
  return static_cast<VTermModifier>(m);
}

// Tries the named keys, then the keypad, then the function keys; VTERM_KEY_NONE means that the key
// is a character or has no meaning here.
VTermKey KeyFor(SDL_Keycode sym, bool numLock) {
  static constexpr struct {
    SDL_Keycode sym;
    VTermKey key;
  } kKeys[] = {
      {SDLK_RETURN, VTERM_KEY_ENTER},      {SDLK_KP_ENTER, VTERM_KEY_ENTER},
      {SDLK_TAB, VTERM_KEY_TAB},           {SDLK_BACKSPACE, VTERM_KEY_BACKSPACE},
      {SDLK_ESCAPE, VTERM_KEY_ESCAPE},     {SDLK_UP, VTERM_KEY_UP},
      {SDLK_DOWN, VTERM_KEY_DOWN},         {SDLK_LEFT, VTERM_KEY_LEFT},
      {SDLK_RIGHT, VTERM_KEY_RIGHT},       {SDLK_INSERT, VTERM_KEY_INS},
      {SDLK_DELETE, VTERM_KEY_DEL},        {SDLK_HOME, VTERM_KEY_HOME},
      {SDLK_END, VTERM_KEY_END},           {SDLK_PAGEUP, VTERM_KEY_PAGEUP},
      {SDLK_PAGEDOWN, VTERM_KEY_PAGEDOWN},
  };
  // The keypad without Num Lock.
  static constexpr struct {
    SDL_Keycode sym;
    VTermKey key;
  } kKeypad[] = {
      {SDLK_KP_8, VTERM_KEY_UP},       {SDLK_KP_2, VTERM_KEY_DOWN},     {SDLK_KP_4, VTERM_KEY_LEFT},
      {SDLK_KP_6, VTERM_KEY_RIGHT},    {SDLK_KP_7, VTERM_KEY_HOME},     {SDLK_KP_1, VTERM_KEY_END},
      {SDLK_KP_9, VTERM_KEY_PAGEUP},   {SDLK_KP_3, VTERM_KEY_PAGEDOWN}, {SDLK_KP_0, VTERM_KEY_INS},
      {SDLK_KP_PERIOD, VTERM_KEY_DEL},
  };
  for (const auto& k : kKeys)
    if (k.sym == sym) return k.key;
  // With Num Lock on, the keypad is skipped and its digits come as text input.
  if (!numLock)
    for (const auto& k : kKeypad)
      if (k.sym == sym) return k.key;
  // SDLK_F1 to SDLK_F12 are consecutive, so SDLK_F5 gives 4 + 1 = 5 for the macro.
  if (sym >= SDLK_F1 && sym <= SDLK_F12)
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(static_cast<int>(sym - SDLK_F1) + 1));
  return VTERM_KEY_NONE;
}
}  // namespace

bool ProgramKeyPress(ProgramScreen& screen, SDL_Keycode sym, uint16_t mod) {
  VTermModifier mods = ModifiersOf(mod);
  // Named keys go first, so Ctrl or Alt with an arrow keeps its modifiers and reaches libvterm as
  // a key, not as a character.
  if (VTermKey key = KeyFor(sym, mod & KMOD_NUM); key != VTERM_KEY_NONE) {
    screen.Key(key, mods);
    return true;
  }
  // Ctrl and Alt with a character key: the key itself, not its text input.
  if ((mods & (VTERM_MOD_CTRL | VTERM_MOD_ALT)) && sym >= ' ' && sym < 0x7F) {
    // Printable ASCII keycodes equal their characters; Shift travels in mods and does not change
    // the code sent.
    screen.Character(static_cast<uint32_t>(sym), mods);
    return true;
  }
  return false;
}

// No modifiers go along: the text already has Shift and AltGr worked into it, and passing them
// again would alter the encoding.
void ProgramTextInput(ProgramScreen& screen, const char* utf8) {
  for (uint32_t cp : CodePointsOf(utf8)) screen.Character(cp, VTERM_MOD_NONE);
}
