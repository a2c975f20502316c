// Reading lrzsz's report: what Debian's lrzsz writes on standard error with
// -vv, in the pieces a pipe may cut it into.
#include "lrzsz_report.h"

#include <gtest/gtest.h>

namespace {
// Cuts samples of lrzsz's output into pieces of a fixed size, feeds them in order to one
// LrzszReport and compares the events, flattened into a string, with the expected ones. Each
// sample is read at three piece sizes against the same expected string, so the events may not
// depend on where a read from the pipe ends.
std::vector<ReportEvent> ReadAll(const std::string& text, size_t pieceSize) {
  LrzszReport report;
  std::vector<ReportEvent> events;
  for (size_t i = 0; i < text.size(); i += pieceSize) {
    auto some = report.Feed(text.substr(i, pieceSize));
    events.insert(events.end(), some.begin(), some.end());
  }
  // Finish comes after the last piece and its events count too: a report may stop without a line
  // end, as the second sample does after "Transfer complete".
  auto rest = report.Finish();
  events.insert(events.end(), rest.begin(), rest.end());
  return events;
}

// Writes each event as kind:text:done:total and a space, so "1::1024:300000 " is kind 1 without
// text, 1024 of 300000. Kinds appear as numbers; renumbering them breaks the expected strings.
std::string Describe(const std::vector<ReportEvent>& events) {
  std::string out;
  for (const ReportEvent& e : events)
    out += std::to_string(e.kind) + ":" + e.text + ":" + std::to_string(e.done) + ":" +
           std::to_string(e.total) + " ";
  return out;
}

struct ReportCase {
  const char* name;
  std::string text;
  std::string events;
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, GivesTheEventsWhereverThePipeCutsIt) {
  // One byte splits every word and line end, 7 cuts at shifting places, and 4096 takes each sample
  // whole.
  for (size_t piece : {1, 7, 4096})
    EXPECT_EQ(Describe(ReadAll(GetParam().text, piece)), GetParam().events) << piece;
}

// Xmodem counts in blocks of 128 bytes: 234 blocks give the total 29952, and 3 sectors give 384
// done.
INSTANTIATE_TEST_SUITE_P(
    Programs, ReportTest,
    ::testing::Values(
        ReportCase{"ZmodemSend",
                   "Sending: file.bin\n\rBytes Sent:   1024/ 300000   BPS:774007   ETA 00:00  "
                   "\rBytes Sent: 300000   BPS:51503876       \n\r\nTransfer complete\n",
                   "0:file.bin:-1:-1 1::1024:300000 1::300000:-1 3::-1:-1 "},
        ReportCase{"ZmodemReceiveWithTheGreetingRunningOn",
                   "rz waiting to receive.\r      \rReceiving: file.bin.0\n\r\n"
                   "rz waiting to receive.file exists, skipped: old.bin\nSkipped\n\n"
                   "Transfer complete",
                   "0:file.bin.0:-1:-1 5:file exists, skipped: old.bin:-1:-1 5:Skipped:-1:-1 "
                   "3::-1:-1 "},
        ReportCase{"XmodemSend",
                   "Sending small.bin, 234 blocks: Give your local XMODEM receive command now.\n"
                   "\rXmodem sectors/kbytes sent:   3/ 0k\rBytes Sent:  30080   BPS:28695\n"
                   "Transfer incomplete\n",
                   "0:small.bin:-1:29952 1::384:-1 1::30080:-1 4::-1:-1 "},
        ReportCase{"XmodemReceive",
                   "\nrx: ready to receive got.bin\n\rBlocks received: 1\rRetry 0: TIMEOUT\n"
                   "\rRetry 0: TIMEOUT\n",
                   "0:got.bin:-1:-1 2::-1:-1 6:Retry 0: TIMEOUT:-1:-1 6:Retry 0: TIMEOUT:-1:-1 "},
        ReportCase{"YmodemBatchEndAndChatter",
                   "rb 0.12.21rc\nmode:1\nzmanag=0, Lzmanag=8\nzconv=0\nSending: \n"
                   "rz:\tSecurity Violation\n",
                   "6:rz:\tSecurity Violation:-1:-1 "}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
