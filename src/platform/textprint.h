// The text screen's cursor-positioned print facility, with a current colour,
// in the manner of the BASIC text statements: LOCATE, COLOR, PRINT, CLS,
// LINE INPUT, SCREEN and CSRLIN/POS. It writes into the active page of
// video memory; printing past the last column wraps, and a line end on the
// last row scrolls the screen up.
#pragma once
#include <cstdint>
#include <string>

// Rows and columns count from 1. Arguments below 1 leave that value as it is.
void TextLocate(int row, int column);
// LOCATE ,,visible,start,stop: shows or hides the cursor, with its scan lines.
void TextCursor(bool visible, int start = -1, int stop = -1);
int TextRow();
int TextColumn();

// COLOR fg, bg: fg 0-15, plus 16 for the blink bit; bg 0-7 (8-15 also set
// the blink bit, which shows as a bright background with blinking off).
void TextColor(int foreground, int background);
uint8_t TextAttribute();

// PRINT text;  (the cursor stays after the text)
void TextPrint(const std::string& text);
// PRINT text   (then a line end)
void TextPrintLine(const std::string& text = "");
// A number in the print format: a blank for the sign of a non-negative
// number, the digits, one trailing blank (" 5 ", "-12 ").
std::string FormatNumber(int32_t value);
void TextPrintNumber(int32_t value);

// CLS: the whole screen blanked in the current colours, cursor home.
void TextCls();
// LINE INPUT: keys echoed at the cursor until Enter; Backspace edits; at most
// 255 characters. Returns the line without the Enter.
std::string TextLineInput();

// SCREEN(row, column): the character code of a cell (0 outside the screen).
uint8_t TextScreenChar(int row, int column);

// SCREEN mode, , active page, visual page. Mode 0 = text, 13 = graphics.
void TextScreen(int mode, int activePage = 0, int visualPage = 0);
// WIDTH columns, rows: 80,25 or 80,50 text.
void TextWidth(int columns, int rows);
int TextRows();

void TextReset();
