/*
 * Sends echoed bytes to the printer and stops the terminal while the printer cannot take them.
 * PrinterEcho checks the status before each echoed byte through PrinterCheck, which loops until
 * the printer is ready or has timed out. A time-out clears the echo flag through the reference, so
 * callers look at Terminal.PrinterOn again after each check.
 */
#include "app/printer_echo.h"

#include "app/error_window.h"
#include "core/button_bar.h"
#include "core/terminal_state.h"
#include "platform/lowmem.h"
#include "platform/printer.h"

namespace {
enum class PrinterState { kReady, kBusy, kOffLine, kOutOfPaper, kTimedOut };

// The first match wins: a printer both deselected and out of paper is reported as off line.
PrinterState Classify(uint8_t status) {
  using namespace printer_status;
  if (status & kTimeOut) return PrinterState::kTimedOut;
  if (!(status & kSelected)) return PrinterState::kOffLine;
  if (status & kOutOfPaper) return PrinterState::kOutOfPaper;
  if (!(status & kNotBusy)) return PrinterState::kBusy;
  return PrinterState::kReady;
}

// One byte to the DOS printer device. A byte the printer did not take (its
// command died, its file could not be written) is checked at once, so the
// time-out shows now and not only with the next byte.
void Print(uint8_t byte) {
  if (DosPrinterWrite(byte)) return;
  PrinterCheck(Terminal.PrinterOn);
  // One more try if the check left echo on; its result is not looked at.
  if (Terminal.PrinterOn == 1) DosPrinterWrite(byte);
}
}  // namespace

void PrinterEcho(uint8_t byte) {
  PrinterCheck(Terminal.PrinterOn);
  if (Terminal.PrinterOn != 1) return;
  Print(byte);
  // Tested again because printing the 13 may have timed out and switched echo off.
  if (byte == 13 && Terminal.PrinterOn == 1) Print(10);
}

void PrinterCheck(int16_t& printerOn) {
  for (;;) {
    switch (Classify(BiosPrinterStatus(0))) {
      case PrinterState::kReady:
        return;
      case PrinterState::kBusy:
        // Leaves only the switch; the loop then asks for the status again.
        break;
      case PrinterState::kOffLine:
        PrinterMessage(printer_message::kOffLine);
        break;
      case PrinterState::kOutOfPaper:
        PrinterMessage(printer_message::kOutOfPaper);
        break;
      case PrinterState::kTimedOut:
        PrinterMessage(printer_message::kTimedOut);
        printerOn = 0;
        PrinterEndJob();
        return;
    }
  }
}

int16_t PrinterReady(int16_t printer) {
  // The mask keeps the lookup within four port words: printer 1 reads offset 0, printer 4 offset
  // 6.
  int index = (printer - 1) & 3;
  if (PeekWord(bios::kSegment, static_cast<uint16_t>(bios::kPrinterPorts + 2 * index)) == 0)
    return 0;
  uint8_t status = BiosPrinterStatus(static_cast<uint8_t>(printer - 1));
  using namespace printer_status;
  // Busy is not tested, so a printer that is on line but busy counts as ready.
  bool ready = (status & kSelected) && !(status & (kIoError | kOutOfPaper));
  return ready ? -1 : 0;
}

void PrinterMessage(int kind) {
  switch (kind) {
    case printer_message::kOffLine:
      ShowErrorWindow({"Printer Error", "Printer is Offline", "OR Turned off",
                       "Please fix  then press", "", "any key to continue"});
      break;
    case printer_message::kTimedOut:
      ShowErrorWindow({"Printer Error", "Printer is Timed  ", "           Out",
                       "shutting off print keys", "", "any key to continue"},
                      toggle::kPrinterOff);
      break;
    case printer_message::kOutOfPaper:
      ShowErrorWindow({"Printer Error", "Printer is Out of ", "Paper        ",
                       "Please fix  then press", "", "any key to continue"});
      break;
    default:
      break;
  }
}
