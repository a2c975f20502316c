// Internal: the PC keyboard's keys as the BIOS gives them (keyboard.h's key
// texts), for both hosts: each turns its own key events into these names and
// modifiers, and the codes come from one table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class PcKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCentre,  // the keypad's 5 without Num Lock
  kBackspace,
  kTab,
  kEnter,
  kEscape,
  kSpace
};

struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};

// Appends the key texts the BIOS gives for the key (none for a combination
// it has no code for).
void AddPcKey(PcKey key, KeyModifiers mods, std::vector<std::string>& out);
// F1 to F12.
void AddFunctionKey(int number, KeyModifiers mods, std::vector<std::string>& out);
// A character typed (Unicode), with Ctrl (a control code), Alt (the scan
// code of the key, or Esc and the character) or as it is (in code page 437;
// a character it lacks as "?").
void AddTypedCharacter(uint32_t cp, KeyModifiers mods, std::vector<std::string>& out);
