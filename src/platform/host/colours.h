// Internal: how a cell attribute looks on the user's terminal.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console/vga_palette.h"

// What the user's terminal can show: the exact VGA colours, the nearest of
// the xterm 256, the 16 ANSI colours, or no colour (bold, underline, reverse).
enum class ColourLevel { kTrueColour, k256, k16, kMono };

// From the video.colors setting ("auto", "truecolor", "256", "16", "mono"),
// $COLORTERM and the number of colours terminfo gives (-1 when unknown).
ColourLevel ChooseColourLevel(const std::string& setting, const char* colorTerm,
                              int terminfoColours);

// The xterm-256 colour (16-255; 0-15 follow the user's theme) nearest to c.
int Nearest256(Rgb c);

// How one attribute is drawn. Colours are VGA numbers 0-15.
struct Pen {
  int8_t fg = 7, bg = 0;
  bool bold = false, underline = false, blink = false, reverse = false, invisible = false;
  bool operator==(const Pen&) const = default;
};
// blink: attribute bit 7 blinks the character (dark backgrounds only);
// mono: monochrome adapter attributes (mode 7) or a terminal without colour.
Pen PenFor(uint8_t attr, bool blink, bool mono);

// Appends the SGR sequence that changes the terminal's pen from `from` to
// `to` (nothing when they are the same).
void AppendPenChange(std::string& out, ColourLevel level, const Pen& from, const Pen& to);
// Appends a number in decimal (the parameters of control sequences).
void AppendNumber(std::string& out, int n);
// Appends the SGR sequence that sets `pen` from scratch.
void AppendPen(std::string& out, ColourLevel level, const Pen& pen);
