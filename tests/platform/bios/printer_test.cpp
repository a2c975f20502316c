/*
 * Checks the printer from two ends: the BIOS and DOS calls, by function and by interrupt 17h,
 * against the headless LPT1, and the file and pipe backends against real files and shell commands.
 * The backend tests keep one open backend in sink_: Use opens it, Print sends bytes and expects
 * ready for each, and Stop destroys it. A pipe's result is read back after Stop or EndJob, since
 * the command may still be writing before that.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/bios/printer_internal.h"
#include "platform/interrupts.h"
#include "platform/lowmem.h"
#include "support/headless_fixture.h"

namespace {
// Whole status bytes are compared with these two, so a stray extra bit fails a test just as a
// missing one does.
constexpr uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;
constexpr uint8_t kNoPrinter = printer_status::kTimeOut | printer_status::kIoError;

// Function 2 in AH asks for the status, DX holds the port counted from 0, and the answer comes
// back in AH.
uint8_t StatusByInterrupt(uint8_t printer) {
  Registers in, out;
  in.ax = 0x0200;
  in.dx = printer;
  CallInterrupt(0x17, in, out);
  return out.ah();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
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
    o.settings.lpt1 = "none";
    return o;
  }
};

// The real platform's lpt1 backends.
class PrinterBackendTest : public HeadlessTest {
 protected:
  // The assignment opens the new backend before the old one is destroyed, so tests that switch
  // call Stop() first.
  void Use(const std::string& lpt1) { sink_ = OpenLptBackend(lpt1); }
  void Print(const std::string& text) {
    for (char c : text) EXPECT_EQ(sink_->Write(static_cast<uint8_t>(c)), kReady);
  }
  void Stop() { sink_.reset(); }  // closes the file, waits for the command
  std::unique_ptr<PrinterSink> sink_;
};
}  // namespace

TEST_F(NoPrinterTest, NoPortAnswersTimeOutAndATableWordOfZero) {
  // Word 40:08 is LPT1's base port in the BIOS data area; zero there means no port.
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
  // Both ways of asking draw on the same script: the first call gets 20h + 10h = 30h, the
  // interrupt gets the second entry.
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
  // The unnamed stream closes at the end of this statement, so the text is in the file before the
  // backend opens it.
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
  // Opening reports nothing by itself; the failure first shows in the status of a write.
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
    // The moment the command dies is up to the system, so the loop polls, with ten seconds as the
    // limit for a pipe that keeps answering ready.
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

TEST_F(PrinterBackendTest, AJobEndsAtEndJobAndTheNextOneStartsAfresh) {
  std::string path = root_ + "/jobs.txt";
  Use("pipe:cat >> '" + path + "'");
  Print("first job\n");
  sink_->EndJob();  // waits for the command
  EXPECT_EQ(Slurp(path), "first job\n");
  Print("second job\n");
  Stop();
  EXPECT_EQ(Slurp(path), "first job\nsecond job\n");

  // A command that died is tried again with the next job.
  Use("pipe:exit 3");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(sink_->Write('x') & printer_status::kTimeOut) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(sink_->Status(), kNoPrinter);
  // EndJob clears the failure: the same sink goes from no printer back to ready without a new Use.
  sink_->EndJob();
  EXPECT_EQ(sink_->Status(), kReady);
  Stop();
}

TEST_F(PrinterBackendTest, WhatThePipesCommandSaysGoesNowhere) {
  // The command's output would land on the user's screen: watch standard
  // output and error for it.
  std::string watched = root_ + "/screen.txt";
  // Text still buffered from earlier output would otherwise be flushed into the watched file and
  // spoil the comparison with an empty string.
  fflush(stdout);
  int savedOut = dup(1), savedErr = dup(2);
  int screen = open(watched.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The redirection comes before Use because a command inherits descriptors 1 and 2 as they are
  // when it starts.
  dup2(screen, 1);
  dup2(screen, 2);
  Use("pipe:echo request id is lp-1; echo complaint >&2; cat > /dev/null");
  Print("page\n");
  PrinterStop();
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  close(screen);
  // Checked after the real descriptors are back, so a failure message reaches the test's own
  // output.
  EXPECT_EQ(Slurp(watched), "");
}
