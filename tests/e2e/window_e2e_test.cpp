// The terminal in a window of its own under Xvfb, with no terminal: what
// the window shows, read back cell by cell, and keys and clicks from
// xdotool.
#include <unistd.h>

#include <filesystem>
#include <set>

#include "e2e/window_fixture.h"
#include "support/net_peer.h"
#include "support/proc_stat.h"

namespace {
using window_e2e::Cell;
using window_e2e::WindowTest;

// Every cell of the screen in two VGA colours and a glyph's shape; the
// same glyph has the same shape wherever it stands.
void ExpectWholeCells(const std::vector<Cell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i)
    ASSERT_TRUE(cells[i].ok) << "row " << i / 80 + 1 << " column " << i % 80 + 1 << ": "
                             << cells[i].problem;
}

TEST_F(WindowTest, MainScreenShowsInTheVgaFontAndColoursAtAWholeScale) {
  PrepareDirectory();
  StartInWindow();
  ASSERT_TRUE(WaitForText(50, " ANSI  ")) << e2e::ReadFile(dir_ / "clickdeck.log");
  std::vector<Cell> cells;
  int scale = 0;
  ASSERT_TRUE(ReadScreen(cells, scale));
  window_e2e::Shot shot;
  ASSERT_TRUE(Capture(shot));
  EXPECT_EQ(shot.width % 640, 0);
  EXPECT_EQ(shot.height % 400, 0);
  EXPECT_EQ(shot.width / 640, shot.height / 400);
  EXPECT_GE(scale, 2) << "the largest scale that fits 1400x1000";
  ExpectWholeCells(cells);

  EXPECT_NE(Text(cells, 1).find("ZV CLICKDECK  Version 2.4"), std::string::npos);
  for (int c = 0; c < 80; ++c) {
    const Cell& title = cells[c];
    EXPECT_EQ(title.bg, 9) << c;
    if (!window_e2e::Blank(title.ch)) {
      EXPECT_EQ(title.fg, 15) << c;
    }
    // The status line's text on red.
    const Cell& status = cells[49 * 80 + c];
    if (c < 15) {
      EXPECT_EQ(status.bg, 4) << c;
    }
  }
  for (const char* caption : {"QUIT", "PAUSE", "Setup", "Dial", "Baud"})
    EXPECT_NE(Text(cells, 45).find(caption), std::string::npos) << caption;
  EXPECT_EQ(Text(cells, 50).substr(0, 15), "COM1:9600,N,8,1");
  // The button frames are box lines.
  std::set<uint8_t> frames;
  for (int row : {44, 46})
    for (int c = 0; c < 80; ++c) frames.insert(cells[(row - 1) * 80 + c].ch);
  bool boxLines = false;
  for (uint8_t ch : frames) boxLines = boxLines || (ch >= 0xB3 && ch <= 0xDA);
  EXPECT_TRUE(boxLines);
}

TEST_F(WindowTest, AnAnsiColourScreenShowsEachCellInItsTwoColours) {
  PrepareDirectory();
  int port = 0;
  int listener = net_peer::ListenLocal(port);
  StartInWindow({"CLICKDECK_MODEM_TELNET=off"});
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  TypeText("ATDT127.0.0.1:" + std::to_string(port));
  Key("Return");
  int board = net_peer::Accept(listener, 30);
  ASSERT_GE(board, 0);
  // Keys typed in the window reach the board.
  TypeText("hello");
  Key("Return");
  EXPECT_NE(net_peer::ReadFor(board, 20, "hello\r").find("hello\r"), std::string::npos);

  // Each of the 16 foregrounds on each of the 8 backgrounds: a blank, a
  // full block, the two half blocks, box lines and a letter.
  const std::string sample = "\x20\xDB\xDF\xDC\xC9\xCD\xBB\xB3\x41";
  std::string screen = "\x1b[2J\x1b[H";
  for (int bg = 0; bg < 8; ++bg) {
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 8; ++i) {
        int fg = half * 8 + i;
        screen += "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") + std::to_string(30 + fg % 8) + ";" +
                  std::to_string(40 + bg) + "m" + sample;
      }
      screen += "\x1b[0m\r\n";
    }
  }
  ASSERT_EQ(write(board, screen.data(), screen.size()), static_cast<ssize_t>(screen.size()));
  // VGA order of the ANSI colours.
  static constexpr int kVgaOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<Cell> cells;
  int scale = 0;
  ASSERT_TRUE(e2e::WaitUntil(
      [&] {
        // The last combination of the last line is there.
        return ReadScreen(cells, scale) && Text(cells, 17).substr(63 + 6, 3) ==
                                               "\xBB\xB3"
                                               "A";
      },
      30000))
      << ScreenText();
  ExpectWholeCells(cells);
  for (int line = 0; line < 16; ++line) {
    int bg = kVgaOf[line / 2];
    for (int i = 0; i < 8; ++i) {
      int fg = (line % 2) * 8 + kVgaOf[i];
      for (size_t k = 0; k < sample.size(); ++k) {
        const Cell& cell = cells[(1 + line) * 80 + i * 9 + static_cast<int>(k)];
        uint8_t ch = static_cast<uint8_t>(sample[k]);
        SCOPED_TRACE("line " + std::to_string(line) + " fg " + std::to_string(fg) + " char " +
                     std::to_string(ch));
        // A blank in its background alone, a full block in its foreground.
        EXPECT_TRUE(window_e2e::Shows(cell, ch, fg, bg))
            << "read " << int(cell.ch) << " in " << cell.fg << "/" << cell.bg;
      }
    }
  }
  close(board);
  close(listener);
}

// The window's thread reports SDL's failure to the start, which ends with it
// (video.display=auto takes the terminal on the same answer).
TEST_F(WindowTest, ADisplayWithoutAServerEndsTheStartWithSdlsMessage) {
  PrepareDirectory();
  int status = -1;
  std::string out =
      e2e::Run({"env", "DISPLAY=:65000", "CLICKDECK_INI=" + (dir_ / "clickdeck.ini"),
                "CLICKDECK_DRIVE_C=" + dir_.path(), "CLICKDECK_SPEAKER=none",
                "CLICKDECK_VIDEO_DISPLAY=window", "sh", "-c", "exec \"$0\" 2>&1", ClickdeckPath()},
               &status, 30000);
  EXPECT_NE(out.find("clickdeck: cannot open a window: "), std::string::npos) << out;
  EXPECT_EQ(status, 1) << out;
}

TEST_F(WindowTest, AClickOnQuitOpensTheQuitWindowAndYesEndsTheTerminal) {
  PrepareDirectory();
  StartInWindow();
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  ClickCell(45, 3);
  ASSERT_TRUE(WaitForText(18, "Do You Really Want To Quit", 20000)) << ScreenText();
  ClickCell(21, 31);
  EXPECT_EQ(WaitForClickdeck(20), 0);
}

TEST_F(WindowTest, F12SavesTheScreenAsAPngInTheWorkingDirectory) {
  PrepareDirectory();
  StartInWindow();
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  dir_.Write("CD0000.PNG", "someone else's");
  X({"xdotool", "mousemove", "--window", WindowId(), "5", "5"});
  Key("F12");
  // The whole file: it ends with the PNG's last chunk.
  const std::string end("IEND\xAE\x42\x60\x82", 8);
  ASSERT_TRUE(e2e::WaitUntil([&] {
    std::string png = e2e::ReadFile(dir_ / "CD0001.PNG");
    return png.size() > end.size() && png.compare(png.size() - end.size(), end.size(), end) == 0;
  }));
  EXPECT_EQ(e2e::ReadFile(dir_ / "CD0000.PNG"), "someone else's");
  std::string png = e2e::ReadFile(dir_ / "CD0001.PNG");
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // 640x400 in the header.
  EXPECT_EQ(window_e2e::Big32(png, 16), 640u);
  EXPECT_EQ(window_e2e::Big32(png, 20), 400u);
  // Where it went shows on the screen a moment.
  EXPECT_TRUE(WaitForText(1, "CD0001.PNG", 10000));
}

// Outside programs run on the window's own terminal: their screen shows in
// the window, the window's keys are theirs, and the terminal's screen is
// back when they end.
class WindowProgramTest : public WindowTest {
 protected:
  // The main screen, and the column of a button's caption on row 45.
  int ButtonColumn(const std::string& caption) const {
    std::vector<Cell> cells;
    int scale = 0;
    if (!ReadScreen(cells, scale)) return 0;
    size_t at = Text(cells, 45).find(caption);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 2;
  }
  bool BackAtTheMainScreen() const {
    return WaitForText(50, " ANSI  ", 30000) && WaitForText(45, "QUIT", 1000);
  }
};

TEST_F(WindowProgramTest, ShellRunsACommandTypedInTheWindowAndExitReturns) {
  PrepareDirectory();
  StartInWindow({"SHELL=/bin/sh", "PS1=window$ "});
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  int shell = ButtonColumn("Shell");
  ASSERT_GT(shell, 0) << ScreenText();
  ClickCell(45, shell);
  ASSERT_TRUE(WaitForText(1, "window$ ")) << ScreenText();
  // The program has a terminal of 80x50 of its own.
  TypeText("stty size; echo $((6 * 7))x");
  Key("Return");
  ASSERT_TRUE(WaitForTextAnywhere("42x")) << ScreenText();
  EXPECT_GT(RowWith("50 80"), 0) << ScreenText();
  TypeText("exit");
  Key("Return");
  EXPECT_TRUE(BackAtTheMainScreen()) << ScreenText();
}

// The cancel keys gsz names: a control character and a key of its own.
class WindowDownloadTest : public WindowProgramTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowDownloadTest, ADownloadShowsGszInTheWindowAndAKeyCancelsIt) {
  if (!child::OnPath("sz") || !child::OnPath("socat"))
    SKIP_OR_FAIL_UNDER_CI() << "lrzsz or socat is not installed";
  PrepareDirectory();
  std::filesystem::copy_file(CLICKDECK_BUILD_DIR "/tools/gsz/gsz", dir_ / "gsz");
  std::filesystem::create_directories(dir_ / "far");
  // At the line's own 9600 bits/s a megabyte takes far longer than the test.
  dir_.Write("far/BIG.BIN", std::string(1 << 20, 'x'));
  int port = net_peer::ClosedPort();
  pid_t board = child::ServeOnPort(port, "sz -b BIG.BIN", dir_ / "far");
  ASSERT_GT(board, 0);
  // The line at its own speed, and DOWN starts the download, not the board.
  StartInWindow(
      {"CLICKDECK_MODEM_TELNET=off", "CLICKDECK_MODEM_PACE=on", "CLICKDECK_ZMODEM_AUTOSTART=off"});
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  TypeText("ATDT127.0.0.1:" + std::to_string(port));
  Key("Return");
  ASSERT_TRUE(WaitForText(50, "Online", 30000)) << ScreenText();
  int down = ButtonColumn("DOWN");
  ASSERT_GT(down, 0);
  ClickCell(45, down);
  ASSERT_TRUE(WaitForTextAnywhere("Protocol")) << ScreenText();
  ClickCell(21, 5);  // Zmodem
  usleep(300000);
  ClickCell(25, 5);  // Ok
  ASSERT_TRUE(WaitForTextAnywhere("Ctrl-X or Esc cancels")) << ScreenText();
  // Its progress: the file, the bytes so far, the share of the whole.
  ASSERT_TRUE(e2e::WaitUntil(
      [&] {
        int row = RowWith("BIG.BIN");
        return row > 0 && RowWith(" of 1,048,576 bytes") > 0;
      },
      30000))
      << ScreenText();
  Key(GetParam());
  ASSERT_TRUE(WaitForTextAnywhere("transfer not complete", 30000)) << ScreenText();
  Key("space");  // ends gsz's pause
  EXPECT_TRUE(BackAtTheMainScreen()) << ScreenText();
  child::Stop(board);
}

INSTANTIATE_TEST_SUITE_P(CancelKeys, WindowDownloadTest, ::testing::Values("ctrl+x", "Escape"),
                         [](const auto& info) {
                           return std::string(info.param[0] == 'c' ? "CtrlX" : "Esc");
                         });
TEST_F(WindowProgramTest, AnEndSignalWhileAProgramRunsHangsItUpAndEndsTheTerminal) {
  PrepareDirectory();
  StartInWindow({"SHELL=/bin/sh", "PS1=window$ "});
  ASSERT_TRUE(WaitForText(50, " ANSI  "));
  ClickCell(45, ButtonColumn("Shell"));
  ASSERT_TRUE(WaitForText(1, "window$ ")) << ScreenText();
  TypeText("echo $$ >shell.pid");
  Key("Return");
  ASSERT_TRUE(e2e::WaitUntil([&] { return !e2e::ReadFile(dir_ / "shell.pid").empty(); }));
  pid_t shell = std::atoi(e2e::ReadFile(dir_ / "shell.pid").c_str());
  ASSERT_GT(shell, 0);
  kill(clickdeck_, SIGTERM);
  EXPECT_EQ(WaitForClickdeck(20), 128 + SIGTERM);
  EXPECT_TRUE(e2e::WaitUntil([&] { return proc_stat::Gone(shell); }, 10000));
}

// The splash pictures at start-up: 24-bit colours in half blocks, every
// cell two halves of one colour each, and a key goes on to the next.
TEST_F(WindowProgramTest, TheSplashPicturesShowInTheirColoursAndAKeyGoesOn) {
  PrepareDirectory();
  for (const char* splash : {"zv11s", "zv12s"})
    std::filesystem::copy_file(std::string(CLICKDECK_BUILD_DIR "/tools/splash/") + splash,
                               dir_ / splash, std::filesystem::copy_options::overwrite_existing);
  StartInWindow();
  auto pictureShows = [&](std::set<uint32_t>* seen) {
    xwd::Shot shot;
    if (!Capture(shot)) return false;
    int scale = std::min(shot.width / 640, shot.height / 400);
    int x0 = (shot.width - 640 * scale) / 2, y0 = (shot.height - 400 * scale) / 2;
    std::set<uint32_t> colours;
    for (int row = 0; row < 50; ++row) {
      for (int column = 0; column < 80; ++column) {
        for (int half = 0; half < 2; ++half) {
          int top = y0 + (row * 8 + half * 4) * scale, left = x0 + column * 8 * scale;
          uint32_t colour = shot.At(left, top);
          for (int y = 0; y < 4 * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x)
              if (shot.At(left + x, top + y) != colour) return false;
          colours.insert(colour);
        }
      }
    }
    if (seen) *seen = colours;
    return colours.size() > 16;  // more than the VGA has: the picture's own
  };
  // A picture that has faded in: the same colours in two looks.
  auto steadyPicture = [&](std::set<uint32_t>& colours) {
    std::set<uint32_t> again;
    if (!pictureShows(&colours)) return false;
    usleep(200000);
    return pictureShows(&again) && again == colours;
  };
  std::set<uint32_t> first, second;
  ASSERT_TRUE(e2e::WaitUntil([&] { return steadyPicture(first); }, 30000)) << ScreenText();
  X({"xdotool", "mousemove", "--window", WindowId(), "5", "5"});
  Key("space");
  ASSERT_TRUE(e2e::WaitUntil([&] { return steadyPicture(second) && second != first; }, 30000));
  Key("space");
  EXPECT_TRUE(BackAtTheMainScreen()) << ScreenText();
}
}  // namespace
