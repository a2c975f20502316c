// The printer: the BIOS printer port table (0040:0008, 0 = no port), the
// status byte of INT 17h AH=02h and the DOS printer device. Backends
// (setting lpt1): none (no port), file:PATH (append; always ready),
// pipe:COMMAND (bytes to a command run by the shell, its output discarded;
// time-out once it has died).
#pragma once
#include <cstdint>

namespace printer_status {
constexpr uint8_t kTimeOut = 0x01, kIoError = 0x08, kSelected = 0x10, kOutOfPaper = 0x20,
                  kNotBusy = 0x80;
}

// INT 17h AH=02h, DX = printer (0 = LPT1).
uint8_t BiosPrinterStatus(uint8_t printer);
// INT 17h AH=00h: prints one byte, answers the status.
uint8_t BiosPrinterWrite(uint8_t printer, uint8_t byte);
// The DOS printer device (PRN = LPT1). False when the byte could not be sent.
bool DosPrinterWrite(uint8_t byte);
// The end of a print job (echo switched off): a pipe's command gets the end
// of its input and is waited for (lpr spools the job then), a file is
// closed. The next byte starts a new job; a command that had died is tried
// again.
void PrinterEndJob();
