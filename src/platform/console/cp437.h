// Internal: code page 437, the PC's character set, and Unicode.
#pragma once
#include <cstdint>

// The glyph of a character code as UTF-8 (0 and 255 show as a blank).
const char* Cp437Glyph(uint8_t code);
// The Unicode code point the glyph stands for (0 and 255 as U+0020, U+00A0).
uint32_t Cp437CodePoint(uint8_t code);
// A typed character as code page 437: ASCII printables as themselves, the
// upper half from its glyph; -1 when the character set has no such letter.
int Cp437FromTyped(uint32_t codePoint);
