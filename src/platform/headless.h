// The headless platform for tests: no user terminal, a virtual clock, scripted
// keys and mouse actions, a scripted peer on each COM port, the disk in a
// directory of the test's, recorded speaker and printer output, scripted
// printer status and command interpreter, and video memory to read back.
//
// Virtual time moves only when the program waits or polls (or the test calls
// HeadlessAdvance), so the same script gives the same result every run.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"

// The settings a test's machine starts with: the platform's defaults, but
// COM1 is the test's scripted peer ("script"; "none", or any real backend:
// "modem", "tcp:HOST:PORT", a device path), the speaker only records ("none";
// "wav:PATH" also writes the tones to a WAV file in virtual time), LPT1 is a
// port whose status is scripted and whose bytes are recorded ("none": no
// port), and no drive is mapped (tests usually set drive[2], C:). As on the
// real platform, mouse "none" means no mouse driver and video.colors "mono"
// a monochrome adapter. The virtual modem keeps virtual time, its TCP line
// real time.
Settings HeadlessSettings();

struct HeadlessOptions {
  Settings settings = HeadlessSettings();
  std::string currentDirectory;  // Linux directory to start in ("" = root of C:)
  double startTimeOfDay = 12 * 3600.0;
  uint32_t seed = 1;
  // Virtual time one poll costs, and how many empty polls in a row make the
  // clock jump to the next event.
  uint64_t pollMicros = 10;
  int idlePollsBeforeJump = 50;
};

void HeadlessStart(const HeadlessOptions& options = {});
void HeadlessStop();

// Virtual clock.
uint64_t HeadlessNow();
void HeadlessAdvance(uint64_t micros);
void HeadlessAdvanceSeconds(double seconds);

// Input. A time below 0 means now; otherwise virtual seconds from the start.
void HeadlessKey(const std::string& key, double atSeconds = -1);
void HeadlessType(const std::string& text, double atSeconds = -1);  // one key per character
// Mouse over the 1-based cell with the buttons down (bit 0 left, 1 right, 2 middle).
void HeadlessMouse(int row, int column, uint16_t buttons, double atSeconds = -1);
// Runs the action when the virtual clock reaches the time (at the program's
// next poll then), for changes a test makes while the program waits, such
// as a peer raising CTS: HeadlessAt(2, [] { HeadlessComLines(1, ...); }).
void HeadlessAt(double atSeconds, std::function<void()> action);

// The displayed page (page -1) or another page: 1-based rows and columns.
uint8_t HeadlessChar(int row, int column, int page = -1);
uint8_t HeadlessAttr(int row, int column, int page = -1);
std::string HeadlessRowText(int row, int page = -1);
std::string HeadlessScreenText(int page = -1);  // rows joined by '\n'

// Speaker.
struct RecordedTone {
  uint64_t startMicros;
  double frequency;
  double seconds;
};
std::vector<RecordedTone> HeadlessTones();
void HeadlessClearTones();

// Printer: bytes printed, and the status reads answer the list in turn (the
// last one repeats); the default is ready (0x90).
std::string HeadlessPrinted();
void HeadlessPrinterStatus(const std::vector<uint8_t>& statuses);

// Command interpreter: the handler gets the command line and answers the
// exit status; every line run is logged.
void HeadlessOnExec(std::function<int(const std::string&)> handler);
std::vector<std::string> HeadlessExecLog();

// PlatformEnd calls the handler with the exit code (the handler must not
// return: a test throws out of it). Without one the screen text is written
// to standard error and the process exits with the code (for death tests).
void HeadlessOnEnd(std::function<void(int)> handler);

// The scripted peer on a COM port whose backend is "script" (com 1-4). It
// starts with CTS and DSR on, DCD and RI off; its bytes cross at the line
// rate and overrun a receive buffer the program does not read in time.
void HeadlessComSend(int com, const std::string& bytes);  // arrive at the line rate
std::string HeadlessComTake(int com);                     // bytes the UART sent, taken
void HeadlessComLines(int com, bool cts, bool dsr, bool dcd, bool ri);
