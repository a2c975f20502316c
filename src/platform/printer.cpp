/*
 * Plays the part of printer 0: bytes go to a file or a shell command, or into a string when
 * headless. The output is opened by the first byte written, not at start, and stays open until the
 * job ends, the printer stops or a write fails. A failure sets dead, and later writes answer
 * time-out until PrinterEndJob or PrinterStart clears it.
 */
#include "platform/printer.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/lowmem.h"
#include "platform/lowmem_internal.h"
#include "platform/services_internal.h"

namespace {
struct Printer {
  bool headless = false;
  bool present = false;
  std::string backend;
  FILE* out = nullptr;  // file: or pipe:
  bool isPipe = false;
  bool dead = false;    // the pipe's command has gone
  std::string printed;  // headless
  std::vector<uint8_t> statuses{0x90};
  size_t nextStatus = 0;
};
Printer g;

constexpr uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;

bool OpenBackend() {
  // A dead output is not tried again for each further byte.
  if (g.out || g.dead) return g.out != nullptr;
  if (g.backend.rfind("file:", 0) == 0) {
    g.out = std::fopen(g.backend.substr(5).c_str(), "ab");
  } else if (g.backend.rfind("pipe:", 0) == 0) {
    // Otherwise writing to a command that has exited would kill the process. Ignored, the signal
    // leaves a write error for BiosPrinterWrite to see.
    std::signal(SIGPIPE, SIG_IGN);
    // The command is the user's own setting: running it is the job. What it
    // says (lp's "request id is ...", complaints) would draw over the
    // screen, so it goes nowhere unless the command sends it somewhere.
    std::string command = "exec >/dev/null 2>&1; " + g.backend.substr(5);
    // Succeeds once the shell starts, so a command that does not exist shows up only when a later
    // write fails.
    g.out = popen(command.c_str(), "w");
    g.isPipe = true;
  }
  if (!g.out) g.dead = true;
  return g.out != nullptr;
}
}  // namespace

void PrinterStart(const Settings& settings, bool headless) {
  // Closes the old output before the next line overwrites its pointer.
  PrinterStop();
  g = Printer{};
  g.headless = headless;
  g.backend = settings.lpt1;
  g.present = settings.lpt1 != "none";
  SetBiosWord(bios::kPrinterPorts, g.present ? 0x378 : 0);
  for (int n = 1; n < 4; ++n) SetBiosWord(bios::kPrinterPorts + 2 * n, 0);
}

void PrinterStop() {
  if (g.out) {
    if (g.isPipe)
      pclose(g.out);
    else
      std::fclose(g.out);
  }
  g.out = nullptr;
}

void PrinterEndJob() {
  PrinterStop();
  g.dead = false;
}

uint8_t BiosPrinterStatus(uint8_t printer) {
  if (printer != 0 || !g.present) return printer_status::kTimeOut | printer_status::kIoError;
  if (g.headless) {
    uint8_t status = g.statuses[g.nextStatus];
    // Moves on until the last status, which then repeats: two statuses A and B answer A, B, B.
    if (g.nextStatus + 1 < g.statuses.size()) ++g.nextStatus;
    return status;
  }
  if (g.dead) return printer_status::kTimeOut | printer_status::kIoError;
  return kReady;
}

uint8_t BiosPrinterWrite(uint8_t printer, uint8_t byte) {
  if (printer != 0 || !g.present) return printer_status::kTimeOut | printer_status::kIoError;
  if (g.headless) {
    g.printed.push_back(static_cast<char>(byte));
    return kReady;
  }
  if (!OpenBackend()) return printer_status::kTimeOut | printer_status::kIoError;
  // Flushing each byte brings an error out now instead of leaving the byte in the buffer with a
  // ready status.
  if (std::fputc(byte, g.out) == EOF || std::fflush(g.out) != 0) {
    g.dead = true;
    // Closes the output but leaves dead set, so the next byte does not reopen it.
    PrinterStop();
    return printer_status::kTimeOut | printer_status::kIoError;
  }
  return kReady;
}

bool DosPrinterWrite(uint8_t byte) {
  // The failure answers above all carry the time-out bit, and kReady does not.
  return (BiosPrinterWrite(0, byte) & printer_status::kTimeOut) == 0;
}

std::string HeadlessPrinted() {
  return g.printed;
}

void HeadlessPrinterStatus(const std::vector<uint8_t>& statuses) {
  // The list must never be empty, because BiosPrinterStatus indexes it without a check.
  g.statuses = statuses.empty() ? std::vector<uint8_t>{kReady} : statuses;
  g.nextStatus = 0;
}
