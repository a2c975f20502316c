// Printer echo: what the interpreter shows goes to LPT1 as well, each byte
// after a check of the printer's status; windows say when the printer is
// off line, out of paper or timed out.
#pragma once
#include <cstdint>

// The interpreter's printer echo hook: PrinterCheck, then the byte to the
// printer if echo is still on (a carriage return as 13, 10).
void PrinterEcho(uint8_t byte);
// Waits until LPT1 is ready: busy is asked again at once, off line and out
// of paper show their window and are asked again after a key; a time-out
// shows its window, switches printerOn to 0 and ends the print job (so the
// command behind a pipe: printer is started afresh by the next PrON).
void PrinterCheck(int16_t& printerOn);
// -1 when printer n (1-4) has a port and is on line with paper, else 0.
int16_t PrinterReady(int16_t printer);

// Kinds of PrinterMessage.
namespace printer_message {
constexpr int kOffLine = 1, kTimedOut = 2, kOutOfPaper = 3;
}
// The printer's error window of that kind; waits for a key. The time-out
// window also recolours PrON/PrOf to "printer off".
void PrinterMessage(int kind);
