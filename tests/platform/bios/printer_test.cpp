#include "platform/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/bios/printer_internal.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "support/headless_fixture.h"

namespace {
constexpr uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;
constexpr uint8_t kNoPrinter = printer_status::kTimeOut | printer_status::kIoError;

uint8_t StatusByInterrupt(uint8_t printer) {
  Registers in, out;
  in.ax = 0x0200;
  in.dx = printer;
  CallInterrupt(0x17, in, out);
  return out.ah();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using PrinterTest = HeadlessTest;

class NoPrinterTest : public HeadlessTest {
  HeadlessOptions Options() override {
    HeadlessOptions o;
    o.printer = false;
    return o;
  }
};

// The real platform's lpt1 backends.
class PrinterBackendTest : public HeadlessTest {
 protected:
  void Use(const std::string& lpt1) { sink_ = OpenLptBackend(lpt1); }
  void Print(const std::string& text) {
    for (char c : text) EXPECT_EQ(sink_->Write(static_cast<uint8_t>(c)), kReady);
  }
  void Stop() { sink_.reset(); }  // closes the file, waits for the command
  std::unique_ptr<PrinterSink> sink_;
};
}  // namespace

TEST_F(NoPrinterTest, NoPortAnswersTimeOutAndATableWordOfZero) {
  EXPECT_EQ(PeekWord(0x40, 0x08), 0);
  EXPECT_EQ(BiosPrinterStatus(0), kNoPrinter);
  EXPECT_EQ(StatusByInterrupt(0), kNoPrinter);
  EXPECT_EQ(BiosPrinterWrite(0, 'A'), kNoPrinter);
  EXPECT_FALSE(DosPrinterWrite('A'));
  EXPECT_EQ(HeadlessPrinted(), "");
}

TEST_F(PrinterTest, HeadlessPortRecordsBytesAndAnswersTheScriptedStatus) {
  EXPECT_EQ(PeekWord(0x40, 0x08), 0x378);
  EXPECT_EQ(PeekWord(0x40, 0x0A), 0);  // LPT2
  EXPECT_EQ(StatusByInterrupt(0), kReady);
  EXPECT_EQ(StatusByInterrupt(1), kNoPrinter);
  HeadlessPrinterStatus(
      {printer_status::kOutOfPaper | printer_status::kSelected, printer_status::kTimeOut, kReady});
  EXPECT_EQ(BiosPrinterStatus(0), 0x30);
  EXPECT_EQ(StatusByInterrupt(0), printer_status::kTimeOut);
  EXPECT_EQ(BiosPrinterStatus(0), kReady);
  EXPECT_EQ(BiosPrinterStatus(0), kReady);  // the last one repeats
  Registers in, out;
  in.ax = 0x0041;  // print "A"
  CallInterrupt(0x17, in, out);
  EXPECT_EQ(out.ah(), kReady);
  EXPECT_TRUE(DosPrinterWrite('\n'));
  EXPECT_EQ(HeadlessPrinted(), "A\n");
}

TEST_F(PrinterBackendTest, FileBackendAppendsAndIsReady) {
  std::string path = root_ + "/printer.txt";
  std::ofstream(path) << "earlier\n";
  Use("file:" + path);
  EXPECT_EQ(sink_->Status(), kReady);
  Print("page one\n");
  EXPECT_EQ(Slurp(path), "earlier\npage one\n");  // nothing held back
  Stop();
  Use("file:" + path);
  Print("page two\n");
  Stop();
  EXPECT_EQ(Slurp(path), "earlier\npage one\npage two\n");
}

TEST_F(PrinterBackendTest, FileThatCannotBeOpenedTimesOut) {
  Use("file:" + root_ + "/no/such/dir/printer.txt");
  EXPECT_EQ(sink_->Write('x'), kNoPrinter);
  EXPECT_EQ(sink_->Status(), kNoPrinter);
}

TEST_F(PrinterBackendTest, PipeBackendFeedsTheCommand) {
  std::string path = root_ + "/piped.txt";
  Use("pipe:cat > '" + path + "'");
  Print("to the spooler\n");
  EXPECT_EQ(sink_->Status(), kReady);
  Stop();
  EXPECT_EQ(Slurp(path), "to the spooler\n");
}

TEST_F(PrinterBackendTest, PipeToACommandThatDiesTimesOut) {
  for (const char* command : {"pipe:exit 3", "pipe:/no/such/spooler"}) {
    SCOPED_TRACE(command);
    Use(command);
    // The bytes go into the pipe until the command has gone.
    uint8_t status = kReady;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(status & printer_status::kTimeOut) && std::chrono::steady_clock::now() < deadline) {
      status = sink_->Write('x');
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(status, kNoPrinter);
    EXPECT_EQ(sink_->Status(), kNoPrinter);  // and stays so
    EXPECT_EQ(sink_->Write('x'), kNoPrinter);
    Stop();
  }
}
