// The transfer dialogs' information windows as the user reads them: every
// line whole and legible inside the frame, the dividers unbroken, and each
// button of the dialog explained.
#include "help/transfer_info.h"

#include <regex>

#include "help/info_window.h"
#include "timed_kit_fixture.h"

namespace {
constexpr int kExitRow = 46, kExitColumn = 5;  // the Exit button's face
constexpr uint8_t kGreyBackground = 0x70;

struct InfoCase {
  const char* name;
  const InfoWindowText& (*text)();
  std::vector<std::string> buttons;  // of the dialog that opens the window
};
void PrintTo(const InfoCase& c, std::ostream* out) {
  *out << c.name;
}

class InfoScreenTest : public TimedKitTest {
 protected:
  // The window's screen while it is open; Exit closes it.
  std::shared_ptr<Snapshot> Shown(const InfoWindowText& window) {
    StartClock();
    auto shot = SnapshotAt(0.5);
    ClickAt(1.0, kExitRow, kExitColumn);
    ShowInformationWindow(window);
    return shot;
  }
};

class TransferInfoTest : public InfoScreenTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(TransferInfoTest, EveryLineShowsWholeAndLegibleInsideTheFrame) {
  const InfoWindowText& w = GetParam().text();
  auto shot = Shown(w);
  ASSERT_TRUE(shot->taken);
  EXPECT_EQ(Kit.WindowsOpen, 0);
  EXPECT_NE(shot->rows[2].find(w.Title), std::string::npos) << shot->rows[2];
  for (const InfoLine& line : w.Lines) {
    int row = 2 + line.Row, column = 1 + line.Column;
    int length = static_cast<int>(line.Text.size());
    // Left of the right frame (column 80) with a blank before it.
    EXPECT_LE(column + length - 1, 79) << line.Text;
    EXPECT_EQ(shot->Text(row, column, length), line.Text) << "overwritten: " << line.Text;
    uint8_t attr = shot->Attr(row, column);
    EXPECT_EQ(attr & 0xF0, kGreyBackground) << line.Text;
    EXPECT_NE(attr & 0x0F, 7) << "grey on grey: " << line.Text;
  }
  // The dividers (a row that starts with the frame's tee) run unbroken.
  int dividers = 0;
  for (int row = 3; row < 48; ++row) {
    if (shot->Text(row, 1, 1) != "\xCC") continue;
    ++dividers;
    EXPECT_EQ(shot->Text(row, 2, 78), std::string(78, '\xCD')) << "divider at row " << row;
  }
  EXPECT_GE(dividers, 2);
}

TEST_P(TransferInfoTest, EachButtonOfTheDialogIsExplained) {
  auto shot = Shown(GetParam().text());
  ASSERT_TRUE(shot->taken);
  for (const std::string& button : GetParam().buttons) {
    // A line that starts with the button's name and says what it does.
    std::regex explained("^" + button + " +[a-z]");
    bool found = false;
    for (int row = 3; row < 44 && !found; ++row)
      found = std::regex_search(shot->Text(row, 3, 77), explained);
    EXPECT_TRUE(found) << button;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, TransferInfoTest,
                         ::testing::Values(InfoCase{"UploadDownload",
                                                    UploadDownloadInformationWindow,
                                                    {"Xmodem", "Ymodem", "Zmodem", "Ok", "Cancel"}},
                                           InfoCase{"SearchPath",
                                                    SearchPathInformationWindow,
                                                    {"OK", "SEARCH", "CANCEL", "INFO"}},
                                           InfoCase{"SearchSelector",
                                                    SearchSelectorInformationWindow,
                                                    {"INFO", "CANCEL", "UPLODE", "CHANGEDRIVE"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoScreenTest, TheSelectorsWindowTeachesTheDirectoryMarks) {
  auto shot = Shown(SearchSelectorInformationWindow());
  ASSERT_TRUE(shot->taken);
  std::string screen;
  for (int row = 5; row < 44; ++row) screen += shot->Text(row, 3, 77) + "\n";
  for (const char* mark : {"\x10. = move to root directory",
                           "\x10.. = move back to previous directory", "\x10name = directory"})
    EXPECT_NE(screen.find(mark), std::string::npos) << mark << "\n" << screen;
}

}  // namespace
