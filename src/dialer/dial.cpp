#include "dialer/dial.h"

#include <cmath>
#include <cstdint>

#include "core/dialog_loop.h"
#include "core/screen_routines.h"
#include "core/status_line.h"
#include "core/text_value.h"
#include "dialer/dialer.h"
#include "emulation/ansi.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "platform/trace.h"
#include "platform/video.h"
#include "serial/com.h"
#include "winkit/events.h"
#include "winkit/windows.h"

namespace {
constexpr double kAnswerSeconds = 45;
constexpr int kTimedOut = 1000;  // the result code of a wait that reached its deadline
// Longer numbers are no result code; their further digits are dropped.
constexpr size_t kMaxDigits = 6;

// How the dial window reports a result code that ends the wait.
struct ModemAnswer {
  int code;
  const char* text;
  bool connected;
  bool resetsModem;
  const char* refused;  // the message when the kit refuses to print the text
};
constexpr ModemAnswer kAnswers[] = {
    {1, "Connect  ", true, false, "error wintext "},
    {10, "Connect 2400", true, false, "error wintext "},
    {11, "Connect 4800", true, false, "error wintext "},
    {12, "Connect 9600", true, false, "error wintext "},
    {7, "Busy   ", false, false, "error text busy "},
    {4, "Error  ", false, true, nullptr},
    {6, "No Dialtone", false, true, nullptr},
    {kTimedOut, "Timed out or No Carrier", false, true, nullptr},
};

const ModemAnswer* AnswerFor(int code) {
  for (const ModemAnswer& answer : kAnswers)
    if (answer.code == code) return &answer;
  return nullptr;
}

// Seconds since midnight, rounded to a whole second.
int32_t DeadlineIn(double seconds) {
  return static_cast<int32_t>(std::lround(TimeOfDay() + seconds) % 86400);
}

// True from the second of the deadline on. The difference is taken across
// midnight, and a wait that missed that second still ends.
bool DeadlineReached(int32_t deadline) {
  double since =
      std::fmod(TimeOfDay() - deadline + 1.5 * kSecondsPerDay, kSecondsPerDay) - kSecondsPerDay / 2;
  return std::lround(since) >= 0;
}

// The modem's numeric result code, gathered digit by digit: a line of
// digits alone, ended by CR. Any other line (the echo of the dial command)
// is none.
struct AnswerLine {
  std::string digits;
  bool other = false;  // the line holds something besides digits
};

// The code the byte completes, or -1.
int TakeAnswerByte(AnswerLine& line, char c) {
  if (c == '\r') {
    int code = line.other || line.digits.empty() ? -1 : TextValue(line.digits);
    line = AnswerLine{};
    return code;
  }
  if (c >= '0' && c <= '9' && line.digits.size() < kMaxDigits)
    line.digits += c;
  else if (c != '\n')
    line.other = true;
  return -1;
}

// Polls the receive buffer without pause until the modem answers with a
// code that ends the wait, or the deadline.
int WaitForAnswer(int32_t deadline) {
  int code = 0;
  AnswerLine line;
  while (AnswerFor(code) == nullptr) {
    ServeStatusTick();
    std::string byte = ComRead();
    if (!byte.empty()) {
      int taken = TakeAnswerByte(line, byte[0]);
      if (taken >= 0) code = taken;
    }
    if (DeadlineReached(deadline)) code = kTimedOut;
  }
  return code;
}

// Printed at the column over the old text.
int PrintOver(int row, int column, size_t blanks, const std::string& text) {
  WindowPrint(row, column, kWhite, std::string(blanks, ' '));
  return WindowPrint(row, column, kWhite, text);
}

void DrawDialLine(const std::string& command) {
  WindowPrint(4, 2, kYellow, "Dialing ");
  PrintOver(4, 11, 20, command);
  ParkCursor();
}

bool OpenDialWindow(const DirectoryEntry& entry) {
  if (!OpenLowerWindow("DIALING", entry.Phone)) return false;
  WindowPrint(5, 2, kYellow, "MODEM STATUS");
  ParkCursor();
  return true;
}

void ResetModem() {
  DialPause();
  ComWriteLine("atz");
  DialPause();
  ComWriteLine("atv0");
}

void ShowAnswer(const ModemAnswer& answer) {
  int printed = PrintOver(5, 16, 24, answer.text);
  if (printed < 0 && answer.refused) ReportWindowError(answer.refused, printed);
  if (answer.resetsModem)
    PrintOver(6, 16, 18, "Resetting Modem");
  else if (answer.connected)
    WindowPrint(6, 16, kWhite, std::string(18, ' '));
  ParkCursor();
  if (answer.resetsModem)
    ResetModem();
  else
    DialPause();
}
}  // namespace

void DialPause() {
  for (int i = 0; i < 3; ++i) {
    ServeStatusTick();
    TickDelay(8);
  }
}

DialOutcome DialEntry(const DirectoryEntry& entry, std::string& speedText,
                      std::string& entryPassword) {
  if (!OpenDialWindow(entry)) return DialOutcome::kFailed;
  entryPassword = TrimBlanks(entry.Password);
  std::string command = "atdt" + TrimBlanks(entry.Phone);
  speedText = TrimBlanks(entry.BaudRate);
  ComSetSpeed(TextValue(speedText));  // a blank or unreadable speed changes nothing
  int32_t deadline = DeadlineIn(kAnswerSeconds);
  DrawDialLine(command);
  ComWriteLine("ATZ");
  DialPause();
  ComWriteLine("atv0");
  DialPause();
  DrawDialLine(command);
  // The answers to ATZ and atv0 go before the dial command does, so that
  // a modem that connects within the pause after it is heard.
  ComFlushReceive();
  ComFlushTransmit();
  if (TraceOn())
    Trace("dialer: dials ", TrimBlanks(entry.BoardName), " at ", command.substr(4), ", ", speedText,
          " bits/s");
  ComWrite(command + "\r");
  DialPause();
  AnsiPlaceCursor();

  int code = WaitForAnswer(deadline);
  if (InKey() == "\x1B") {
    Trace("dialer: Esc: the modem is hung up (DTR off)");
    ComSetDTR(0);  // the modem hangs up, whatever it answered
    DialPause();
    ComSetDTR(1);
    CloseWindow();
    return DialOutcome::kEscaped;
  }
  const ModemAnswer& answer = *AnswerFor(code);
  if (TraceOn())
    Trace("dialer: ", code == kTimedOut ? "no answer in time" : "the modem answers",
          ": " + TrimBlanks(answer.text));
  ShowAnswer(answer);
  CloseWindow();
  AnsiPlaceCursor();
  return answer.connected ? DialOutcome::kConnected : DialOutcome::kFailed;
}
