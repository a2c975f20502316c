// The texts of the transfer dialogs' information windows: their counts,
// first lines and dividers, and that every line fits the window.
#include "help/transfer_info.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// One window's expected layout. The text comes through a function pointer, so it is fetched inside
// the running test and not while the parameter list is built.
struct InfoCase {
  const char* name;
  const InfoWindowText& (*text)();
  size_t lines;
  int lastRow;
  std::vector<std::string> firstLines;  // at (2, 2), then (5, 2)
  std::vector<int16_t> dividers;
};

// One test body runs for each window in the table below, so a new window needs only a new
// InfoCase.
class TransferInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(TransferInfoTest, LayoutAsDesigned) {
  const InfoCase& c = GetParam();
  const InfoWindowText& w = c.text();
  EXPECT_EQ(w.Lines.size(), c.lines);
  EXPECT_EQ(w.Dividers, c.dividers);
  // Checks just the opening lines: index 0 must stand at row 2 and index 1 at row 5, so firstLines
  // can hold two entries at most.
  for (size_t i = 0; i < c.firstLines.size(); ++i) {
    EXPECT_EQ(w.Lines[i].Text, c.firstLines[i]);
    EXPECT_EQ(w.Lines[i].Row, i == 0 ? 2 : 5);
    EXPECT_EQ(w.Lines[i].Column, 2);
  }
  // Rows that no text may use. Row 4 is added by hand because the windows do not list it among
  // their own dividers; for SearchPath the set becomes 10, 16 and 4.
  std::vector<int16_t> taken = c.dividers;
  taken.push_back(4);
  for (const InfoLine& line : w.Lines) {
    EXPECT_GE(line.Row, 2) << line.Text;
    EXPECT_LE(line.Row, c.lastRow) << line.Text;
    EXPECT_TRUE(line.Colour == 1 || line.Colour == 4 || line.Colour == 14) << line.Text;
    EXPECT_EQ(std::count(taken.begin(), taken.end(), line.Row), 0) << "on a divider: " << line.Text;
    // Inside the frame of a window over columns 1 to 80.
    EXPECT_LE(line.Column + static_cast<int>(line.Text.size()) - 1, 78) << line.Text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TransferInfoTest,
    ::testing::Values(
        InfoCase{"UploadDownload", UploadDownloadInformationWindow, 12, 16, {"Protocols"}, {9, 30}},
        InfoCase{"SearchPath",
                 SearchPathInformationWindow,
                 21,
                 26,
                 {"Buttons", "OK SEARCH CANCEL INFO  "},
                 {10, 16}},
        InfoCase{"SearchSelector",
                 SearchSelectorInformationWindow,
                 23,
                 26,
                 {"Buttons", "INFO CANCEL UPLODE CHANGEDRIVE  "},
                 {10, 16}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferInfo, SelectorWindowTeachesTheDirectoryMark) {
  const std::string mark(1, '\x10');
  std::vector<std::string> marked;
  // rfind with position 0 can match only at the start, so lines that carry the mark further in are
  // left out. The row is glued to the text, which lets one comparison check place, order and
  // wording.
  for (const InfoLine& line : SearchSelectorInformationWindow().Lines)
    if (line.Text.rfind(mark, 0) == 0) marked.push_back(std::to_string(line.Row) + line.Text);
  EXPECT_EQ(marked, (std::vector<std::string>{"20" + mark, "21" + mark, "22" + mark + "name"}));
}
}  // namespace
