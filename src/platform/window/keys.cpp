/*
 * Sorts key presses into those that become BIOS keys at once and those left to the text input
 * event that follows. DecodeKeyPress tries the named keys, then F1 to F12, then Ctrl or Alt with a
 * character; what remains is answered with kCharacter and appends nothing. DecodeTextInput later
 * supplies that character, so a key is not entered twice.
 */
#include "platform/window/keys.h"

#include "platform/console/pc_keys.h"

namespace {
KeyModifiers ModifiersOf(uint16_t mod) {
  KeyModifiers m;
  m.shift = mod & KMOD_SHIFT;
  m.ctrl = mod & KMOD_CTRL;
  // AltGr types characters; it is not Alt.
  m.alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
  return m;
}

// On false, key is left as it was.
bool PcKeyFor(SDL_Keycode sym, bool numLock, PcKey& key) {
  static constexpr struct {
    SDL_Keycode sym;
    PcKey key;
  } kKeys[] = {
      {SDLK_UP, PcKey::kUp},
      {SDLK_DOWN, PcKey::kDown},
      {SDLK_LEFT, PcKey::kLeft},
      {SDLK_RIGHT, PcKey::kRight},
      {SDLK_HOME, PcKey::kHome},
      {SDLK_END, PcKey::kEnd},
      {SDLK_PAGEUP, PcKey::kPgUp},
      {SDLK_PAGEDOWN, PcKey::kPgDn},
      {SDLK_INSERT, PcKey::kIns},
      {SDLK_DELETE, PcKey::kDel},
      {SDLK_BACKSPACE, PcKey::kBackspace},
      {SDLK_TAB, PcKey::kTab},
      {SDLK_RETURN, PcKey::kEnter},
      {SDLK_KP_ENTER, PcKey::kEnter},
      {SDLK_ESCAPE, PcKey::kEscape},
  };
  // The keypad without Num Lock.
  static constexpr struct {
    SDL_Keycode sym;
    PcKey key;
  } kKeypad[] = {
      {SDLK_KP_8, PcKey::kUp},       {SDLK_KP_2, PcKey::kDown},   {SDLK_KP_4, PcKey::kLeft},
      {SDLK_KP_6, PcKey::kRight},    {SDLK_KP_7, PcKey::kHome},   {SDLK_KP_1, PcKey::kEnd},
      {SDLK_KP_9, PcKey::kPgUp},     {SDLK_KP_3, PcKey::kPgDn},   {SDLK_KP_0, PcKey::kIns},
      {SDLK_KP_PERIOD, PcKey::kDel}, {SDLK_KP_5, PcKey::kCentre},
  };
  for (const auto& k : kKeys)
    if (k.sym == sym) return key = k.key, true;
  // With Num Lock on, the keypad finds no match here, so its digits arrive as text input.
  if (!numLock)
    for (const auto& k : kKeypad)
      if (k.sym == sym) return key = k.key, true;
  return false;
}
}  // namespace

KeyPress DecodeKeyPress(SDL_Keycode sym, uint16_t mod, std::vector<std::string>& out) {
  KeyModifiers mods = ModifiersOf(mod);
  PcKey key{};
  if (PcKeyFor(sym, mod & KMOD_NUM, key)) {
    AddPcKey(key, mods, out);
    return KeyPress::kKeys;
  }
  // The F1 to F12 keycodes are consecutive: SDLK_F3 gives 2 + 1 = 3.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    AddFunctionKey(static_cast<int>(sym - SDLK_F1) + 1, mods, out);
    return KeyPress::kKeys;
  }
  // Ctrl and Alt with a character key give codes of their own; its text
  // input (Alt's, with some layouts) is not the key.
  if ((mods.ctrl || mods.alt) && sym >= ' ' && sym < 0x7F) {
    AddTypedCharacter(static_cast<uint32_t>(sym), mods, out);
    return KeyPress::kKeys;
  }
  return KeyPress::kCharacter;
}

// The lead byte tells how many continuation bytes follow. For C3 A9, extra is 1, C3 & 1F is 3, and
// 3 << 6 | 29 gives E9.
std::vector<uint32_t> CodePointsOf(const char* utf8) {
  std::vector<uint32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t cp = *p;
    int extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
    cp &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
    ++p;
    // A sequence cut short ends at the first byte that is no continuation, the closing zero
    // included, so the loop does not run past the text.
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = cp << 6 | (*p++ & 0x3F);
    out.push_back(cp);
  }
  return out;
}

void DecodeTextInput(const char* utf8, std::vector<std::string>& out) {
  for (uint32_t cp : CodePointsOf(utf8)) AddTypedCharacter(cp, {}, out);
}

// DecodeKeyPress makes no exception for Alt-Enter and would take it as an Enter key, so this has
// to be asked first.
bool IsFullScreenKey(SDL_Keycode sym, uint16_t mod) {
  return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT);
}
