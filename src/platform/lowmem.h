// The PC's low memory as the terminal reads it by address: the interrupt
// table at 0000:0000, the BIOS data area at 0040:0000 and text video memory
// at B800:0000 (B000:0000 in the monochrome mode). Other addresses read as 0,
// except the entry points of installed interrupt handlers (see interrupts.h).
#pragma once
#include <cstdint>

uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// Offsets in the BIOS data area (segment 0x40).
namespace bios {
constexpr uint16_t kSegment = 0x40;
constexpr uint16_t kPrinterPorts = 0x08;  // 4 words: base port of LPT1..LPT4, 0 = none
constexpr uint16_t kVideoMode = 0x49;     // byte
constexpr uint16_t kColumns = 0x4A;       // word
constexpr uint16_t kPageSize = 0x4C;      // word, bytes per page
constexpr uint16_t kPageStart = 0x4E;     // word, offset of the displayed page
constexpr uint16_t kCursorPositions = 0x50;  // 8 words, row << 8 | column per page
constexpr uint16_t kCursorShape = 0x60;   // word, start << 8 | end
constexpr uint16_t kActivePage = 0x62;    // byte
constexpr uint16_t kCrtPort = 0x63;       // word, 0x3D4 colour, 0x3B4 mono
constexpr uint16_t kTickCount = 0x6C;     // dword, 18.2 ticks a second since midnight
constexpr uint16_t kMidnight = 0x70;      // byte
constexpr uint16_t kRowsMinusOne = 0x84;  // byte
constexpr uint16_t kCharHeight = 0x85;    // word, scan lines per character
}  // namespace bios
