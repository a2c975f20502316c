/*
 * Translates key events into BIOS-style key texts, appended to the caller's list: one-byte strings
 * for characters, ExtendedKey strings for scan codes. Named keys, function keys and typed
 * characters each have an entry point, and all end in AddChar or AddExtended. Where modifiers
 * compete, Ctrl wins over Alt and Alt over Shift.
 */
#include "platform/console/pc_keys.h"

#include "platform/console/cp437.h"
#include "platform/keyboard.h"

namespace {
// Scan codes of a key plain, with Ctrl and with Alt (Shift gives the plain
// code, as the BIOS does for these keys); 0 where the BIOS has none.
struct ExtendedCodes {
  int plain, ctrl, alt;
};

// Leaves codes untouched when the key is not in the table.
bool CodesFor(PcKey key, ExtendedCodes& codes) {
  static constexpr struct {
    PcKey key;
    ExtendedCodes codes;
  } kKeys[] = {
      {PcKey::kUp, {scan::kUp, 141, 152}},
      {PcKey::kDown, {scan::kDown, 145, 160}},
      {PcKey::kLeft, {scan::kLeft, scan::kCtrlLeft, 155}},
      {PcKey::kRight, {scan::kRight, scan::kCtrlRight, 157}},
      {PcKey::kHome, {scan::kHome, scan::kCtrlHome, 151}},
      {PcKey::kEnd, {scan::kEnd, scan::kCtrlEnd, 159}},
      {PcKey::kPgUp, {scan::kPgUp, scan::kCtrlPgUp, 153}},
      {PcKey::kPgDn, {scan::kPgDn, scan::kCtrlPgDn, 161}},
      {PcKey::kIns, {scan::kIns, 146, 162}},
      {PcKey::kDel, {scan::kDel, 147, 163}},
      {PcKey::kCentre, {76, 143, 0}},
  };
  for (const auto& k : kKeys) {
    if (k.key != key) continue;
    codes = k.codes;
    return true;
  }
  return false;
}

void AddChar(std::vector<std::string>& out, int code) {
  // The count-and-character constructor makes a string of length one even for code 0.
  out.emplace_back(1, static_cast<char>(code));
}

void AddExtended(std::vector<std::string>& out, int scanCode) {
  // A code of 0 adds nothing, which is how Alt with the keypad's centre key stays silent.
  if (scanCode > 0) out.push_back(ExtendedKey(scanCode));
}

// Alt with a letter or digit has a scan code of its own.
int AltScanCode(uint32_t cp) {
  // A letter's index plus 16 is its scan code; the zero bytes fill the gaps between keyboard rows.
  // 'a' is at index 14, giving 30, and 'z' at 28, giving 44.
  static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
  if (cp >= 'a' && cp <= 'z')
    for (int i = 0; i < static_cast<int>(sizeof kRows); ++i)
      if (static_cast<uint32_t>(kRows[i]) == cp) return 16 + i;
  if (cp >= '1' && cp <= '9') return 120 + static_cast<int>(cp - '1');
  if (cp == '0') return 129;
  if (cp == '-') return 130;
  if (cp == '=') return 131;
  return 0;
}
}  // namespace

void AddPcKey(PcKey key, KeyModifiers mods, std::vector<std::string>& out) {
  switch (key) {
    case PcKey::kBackspace:
      return mods.ctrl ? AddChar(out, 127) : mods.alt ? AddExtended(out, 14) : AddChar(out, 8);
    case PcKey::kTab:
      return mods.ctrl    ? AddExtended(out, 148)
             : mods.alt   ? AddExtended(out, 165)
             : mods.shift ? AddExtended(out, scan::kShiftTab)
                          : AddChar(out, 9);
    case PcKey::kEnter:
      return mods.ctrl ? AddChar(out, 10) : mods.alt ? AddExtended(out, 28) : AddChar(out, 13);
    case PcKey::kEscape:
      return AddChar(out, 27);
    case PcKey::kSpace:
      return AddChar(out, ' ');
    default:
      break;
  }
  ExtendedCodes codes{};
  if (CodesFor(key, codes))
    AddExtended(out, mods.ctrl ? codes.ctrl : mods.alt ? codes.alt : codes.plain);
}

void AddFunctionKey(int number, KeyModifiers mods, std::vector<std::string>& out) {
  // Other numbers add no key.
  if (number < 1 || number > 12) return;
  if (number <= 10) {
    int base = mods.ctrl ? 94 : mods.alt ? 104 : mods.shift ? 84 : scan::kF1;
    return AddExtended(out, base + number - 1);
  }
  // F11 and F12 need bases of their own because their codes don't follow on from F10's: Shift+F10
  // is 93, but Shift+F11 is 135.
  int base = mods.ctrl ? 137 : mods.alt ? 139 : mods.shift ? 135 : scan::kF11;
  AddExtended(out, base + (number - 11));
}

void AddTypedCharacter(uint32_t cp, KeyModifiers mods, std::vector<std::string>& out) {
  if (mods.ctrl) {
    // Tested before the mask below, which would turn '@' into 0.
    if (cp == ' ' || cp == '@' || cp == '2') return AddExtended(out, 3);  // NUL
    if (cp == '?') return AddChar(out, 127);
    // Keeping the low five bits makes 'a' and 'A' both 1. Ctrl with a character outside this
    // range, such as '1', falls through and is typed plain.
    if (cp >= 0x40 && cp < 0x7F) return AddChar(out, static_cast<int>(cp & 0x1F));
  } else if (mods.alt) {
    if (int code = AltScanCode(cp)) return AddExtended(out, code);
    // No return here: the character follows as a second key.
    AddChar(out, 27);  // Alt with anything else: Esc and the character
  }
  int code = Cp437FromTyped(cp);
  AddChar(out, code < 0 ? '?' : code);
}
