#include "platform/printer.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/bios/printer_internal.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"

namespace {
constexpr uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;
constexpr uint8_t kFailed = printer_status::kTimeOut | printer_status::kIoError;

struct Printer {
  bool present = false;
  std::unique_ptr<PrinterSink> sink;
};
Printer g;

// Bytes appended to a file, or written to a command's standard input.
class LptBackend : public PrinterSink {
 public:
  explicit LptBackend(std::string setting) : setting_(std::move(setting)) {}
  ~LptBackend() override { Close(); }
  uint8_t Status() override { return dead_ ? kFailed : kReady; }
  void EndJob() override {
    Close();
    dead_ = false;
  }
  uint8_t Write(uint8_t byte) override {
    if (!Open()) return kFailed;
    if (std::fputc(byte, out_) == EOF || std::fflush(out_) != 0) {
      dead_ = true;
      Close();
      return kFailed;
    }
    return kReady;
  }

 private:
  // Opened at the first byte, so that a printer never used costs nothing.
  bool Open() {
    if (out_ || dead_) return out_ != nullptr;
    if (setting_.rfind("file:", 0) == 0) {
      out_ = std::fopen(setting_.substr(5).c_str(), "ab");
    } else if (setting_.rfind("pipe:", 0) == 0) {
      std::signal(SIGPIPE, SIG_IGN);
      // The command is the user's own setting: running it is the job. What it
      // says (lp's "request id is ...", complaints) would draw over the
      // screen, so it goes nowhere unless the command sends it somewhere.
      std::string command = "exec >/dev/null 2>&1; " + setting_.substr(5);
      out_ = popen(command.c_str(), "w");
      isPipe_ = true;
    }
    if (!out_) dead_ = true;
    return out_ != nullptr;
  }
  void Close() {
    if (out_ && isPipe_)
      pclose(out_);
    else if (out_)
      std::fclose(out_);
    out_ = nullptr;
  }

  std::string setting_;
  FILE* out_ = nullptr;
  bool isPipe_ = false;
  bool dead_ = false;  // the file cannot be written or the command has gone
};

// INT 17h: AH=00h prints AL, AH=01h (initialise) and 02h answer the status.
void PrinterInterrupt(Registers& r) {
  uint8_t printer = r.dl();
  if (r.ah() == 0x00)
    r.set_ah(BiosPrinterWrite(printer, r.al()));
  else if (r.ah() == 0x02 || r.ah() == 0x01)
    r.set_ah(BiosPrinterStatus(printer));
}
}  // namespace

std::unique_ptr<PrinterSink> OpenLptBackend(const std::string& setting) {
  if (setting.rfind("file:", 0) != 0 && setting.rfind("pipe:", 0) != 0) return nullptr;
  return std::make_unique<LptBackend>(setting);
}

void PrinterStart(const Settings& settings) {
  PrinterStop();
  g.present = settings.lpt1 != "none";
  if (g.present) g.sink = Host().OpenPrinter(settings.lpt1);
  SetBiosWord(bios::kPrinterPorts, g.present ? 0x378 : 0);
  for (int n = 1; n < 4; ++n) SetBiosWord(bios::kPrinterPorts + 2 * n, 0);
  SetBiosService(0x17, PrinterInterrupt);
}

void PrinterStop() {
  g = Printer{};
}

void PrinterEndJob() {
  if (g.sink) g.sink->EndJob();
}

uint8_t BiosPrinterStatus(uint8_t printer) {
  if (printer != 0 || !g.present || !g.sink) return kFailed;
  return g.sink->Status();
}

uint8_t BiosPrinterWrite(uint8_t printer, uint8_t byte) {
  if (printer != 0 || !g.present || !g.sink) return kFailed;
  return g.sink->Write(byte);
}

bool DosPrinterWrite(uint8_t byte) {
  return (BiosPrinterWrite(0, byte) & printer_status::kTimeOut) == 0;
}
