// Colour text video memory and the video BIOS (INT 10h).
//
// Video memory is 32 KB at B800:0000: cells of character + attribute bytes.
// In 80x50 text a page is 8000 bytes and the BIOS page size is 8192, so pages
// 0 to 3 fit. The host renderer shows the page that starts at the BIOS page
// start (0040:004E), with the hardware cursor of the CRT controller.
#pragma once
#include <cstdint>

constexpr int kVideoMemorySize = 0x8000;

// The 16 text colours. A cell's attribute is background x 16 + foreground;
// with blinking off all 16 backgrounds show.
constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
              kGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
              kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;

uint8_t* VideoMemory();

// AH=00h: 3 = 80x25 colour text, 0x13 = 320x200 256-colour graphics (the
// user's terminal shows nothing of the terminal's own screen in it), 7 = mono.
// Clears video memory, page 0, cursor home, blinking on.
void VideoSetMode(uint8_t mode);
// AX=1112h: the 8x8 font, which gives 50 rows in 80-column text.
void VideoLoad8x8Font();
// AX=1003h: BL = 1 blinking on, 0 off (bright backgrounds).
void VideoSetBlink(bool on);
bool VideoBlinkOn();

// AH=06h / AH=07h on the displayed page: scroll the rectangle (0-based,
// inclusive) up or down by lines, filling with blanks in attr; lines = 0 (or
// more than the height) blanks the whole rectangle.
void VideoScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right);
void VideoScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right);

// AH=01h: cursor scan lines; a start value with bit 5 set (0x20) hides it.
void VideoSetCursorShape(uint8_t start, uint8_t end);
// AH=02h / AH=03h: 0-based row and column on a page.
void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
void VideoGetCursorPosition(uint8_t page, uint8_t& row, uint8_t& column);
// AH=05h: the displayed page.
void VideoSelectPage(uint8_t page);
// AH=0Fh: mode, columns, displayed page.
void VideoGetMode(uint8_t& mode, uint8_t& columns, uint8_t& page);
// AX=1A00h: AL = 1Ah when supported; BL = active display code (8 = VGA
// colour, 7 = VGA mono).
void VideoDisplayCombination(uint8_t& al, uint8_t& activeDisplay);
// AH=12h BL=10h: BL comes back changed on an EGA or better.
void VideoEgaInformation(uint8_t& bl, uint8_t& bh, uint8_t& cl);

// The text screen as the BIOS data area describes it: columns (0040:004A),
// rows (0040:0084 plus one), and whether the video mode (0040:0049) is a
// text mode.
int ScreenColumns();
int ScreenRows();
bool IsTextMode();

// What the display shows now (for the host renderer and the headless reader).
struct DisplayState {
  uint8_t mode = 3;
  int columns = 80;
  int rows = 25;
  uint16_t pageStart = 0;  // byte offset in video memory
  bool blink = true;
  bool cursorVisible = true;
  int cursorRow = 0;  // 0-based, from the CRT controller's location
  int cursorColumn = 0;
  uint8_t cursorStart = 6, cursorEnd = 7;
};
DisplayState VideoDisplayState();

// CRT controller register access (ports 3D4h/3D5h and 3B4h/3B5h).
void CrtcWriteIndex(uint8_t index);
void CrtcWriteData(uint8_t value);
uint8_t CrtcReadIndex();
uint8_t CrtcReadData();

// Back to power-on state (used at start and by the headless platform).
void VideoReset();
