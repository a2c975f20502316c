// The ANSI and AVATAR/0+ interpreter: every byte from the remote system
// becomes character cells in the terminal window, written straight into
// video memory, with the CRT controller's cursor at the next cell. ANSI
// music (ESC [ M F ... 14) goes to PlayMusic.
#pragma once
#include <cstdint>
#include <string>

// Initial state, video mode and CRT port; the window becomes the whole screen.
void AnsiInit();
// page -1: the displayed page; left -1: the whole screen. A window that does
// not fit the screen is ignored. The cursor goes to (left, top).
void AnsiSetWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom);
// Blanks the window with the current attribute and homes the cursor.
void AnsiClearWindow();
// Puts the hardware cursor (visible, scan lines 12-13) at the cursor.
void AnsiPlaceCursor();
// Interprets the bytes in order. A flag is on when it equals 1. The flags
// are read again before every byte, so an echo hook that switches the
// caller's own flag off (a printer that timed out) stops the echo at once.
void AnsiWriteString(const std::string& text, const int16_t& captureFlag,
                     const int16_t& printerFlag);

// The calls the interpreter makes into the layers above it. Until they are
// set, echo does nothing, a reply (the cursor position report) goes nowhere
// and the pointer is hidden and shown through the mouse driver (INT 33h
// functions 2 and 1). nullptr restores the default.
using AnsiEchoHook = void (*)(uint8_t byte);
using AnsiReplyHook = void (*)(const std::string& reply);
using AnsiPointerHook = void (*)();
void AnsiSetEchoHooks(AnsiEchoHook captureEcho, AnsiEchoHook printerEcho);
// The terminal sends replies to the remote system through the serial port.
void AnsiSetReplyHook(AnsiReplyHook reply);
void AnsiSetPointerHooks(AnsiPointerHook mouseHide, AnsiPointerHook mouseShow);

// Where the cursor is (screen coordinates) and the attribute in use.
int16_t AnsiCursorColumn();
int16_t AnsiCursorRow();
uint8_t AnsiAttribute();

// Ends a sequence left half read (CSI, AVATAR, music), insert mode and a
// tune that plays: the bytes that follow start afresh, as after a dropped
// carrier.
void AnsiEndSequence();

// A foreground tune (ESC [ M F ... 14 in the foreground) plays: the caller
// holds back the bytes that follow it until this answers false, and goes
// on with everything else meanwhile. A poll that keeps the tune's notes
// going; a tune ends by itself after kMusicForegroundMicros at most. Bytes
// given to AnsiWriteString meanwhile are interpreted at once.
bool AnsiTunePlaying();
// Ends the tune at once (a key pressed to skip it).
void AnsiEndTune();

// Limits on what the remote system can make the interpreter hold.
constexpr size_t kAnsiMusicTextLimit = 4096;  // longer texts are abandoned
// What one repeat may do, in screens of the terminal window: each byte it
// expands or gives on, and each cell it draws, clears or scrolls in, counts
// as one cell. What lies beyond is dropped; it would be drawn over anyway.
// A tune inside a repeat is not played, so no repeat holds the caller for
// long; nor does a bell, which is dropped when the speaker's queue is full.
constexpr int kAnsiRepeatScreens = 8;
constexpr int kAnsiRepeatDepthLimit = 8;  // repeats started inside repeats
