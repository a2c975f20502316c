// The real terminal in its own window: an Xvfb of the test's own (a free
// display number, removed at the end), the terminal started with no
// terminal at all (stdin on /dev/null, a session of its own), xdotool for
// keys and clicks and xwd for what the window shows, decoded back into
// cells: the two VGA colours of each and the glyph it shows.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/clickdeck_fixture.h"
#include "e2e/tmux_harness.h"
#include "platform/console/font8x8.h"
#include "platform/console/vga_palette.h"
#include "support/child_process.h"
#include "support/skip.h"
#include "support/xvfb.h"
#include "support/xwd.h"

namespace window_e2e {
using xwd::Big32;
using xwd::Shot;

inline int VgaColour(uint32_t rgb) {
  for (int i = 0; i < 16; ++i)
    if ((uint32_t(kVgaPalette[i].r) << 16 | kVgaPalette[i].g << 8 | kVgaPalette[i].b) == rgb)
      return i;
  return -1;
}

// One cell read back from the picture.
struct Cell {
  bool ok = false;       // whole pixels of the scale, VGA colours, a glyph's shape
  std::string problem;   // why not
  int fg = -1, bg = -1;  // one colour alone: bg (and fg the same)
  uint8_t ch = ' ';      // the glyph (of several with the same shape, the lowest)
  std::array<uint8_t, 8> shape{};
};

// The glyph whose rows are `shape`, or -1.
inline int GlyphOf(const std::array<uint8_t, 8>& shape) {
  for (int code = 0; code < 256; ++code) {
    const uint8_t* g = Glyph8x8(static_cast<uint8_t>(code));
    bool same = true;
    for (int r = 0; r < 8 && same; ++r) same = g[r] == shape[r];
    if (same) return code;
  }
  return -1;
}

// The cell at 0-based (row, column) of an 80x50 picture drawn at `scale`
// from the window's top left corner (x0, y0).
inline Cell ReadCell(const Shot& shot, int x0, int y0, int scale, int row, int column) {
  Cell cell;
  int colours[2] = {-1, -1};
  std::array<int, 64> which{};
  for (int py = 0; py < 8; ++py) {
    for (int px = 0; px < 8; ++px) {
      int bx = x0 + (column * 8 + px) * scale, by = y0 + (row * 8 + py) * scale;
      uint32_t rgb = shot.At(bx, by);
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          if (shot.At(bx + dx, by + dy) != rgb) {
            cell.problem = "a pixel that is not whole";
            return cell;
          }
      int vga = VgaColour(rgb);
      if (vga < 0) {
        cell.problem = "a colour that is none of the VGA's";
        return cell;
      }
      int slot = vga == colours[0] ? 0 : vga == colours[1] ? 1 : colours[0] < 0 ? 0 : 1;
      if (colours[slot] >= 0 && colours[slot] != vga) {
        cell.problem = "more than two colours";
        return cell;
      }
      colours[slot] = vga;
      which[py * 8 + px] = slot;
    }
  }
  if (colours[1] < 0) {  // one colour: a blank
    cell.ok = true;
    cell.fg = cell.bg = colours[0];
    return cell;
  }
  for (int fgSlot = 0; fgSlot < 2; ++fgSlot) {
    std::array<uint8_t, 8> shape{};
    for (int i = 0; i < 64; ++i)
      if (which[i] == fgSlot) shape[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    int code = GlyphOf(shape);
    if (code < 0) continue;
    cell.ok = true;
    cell.ch = static_cast<uint8_t>(code);
    cell.fg = colours[fgSlot];
    cell.bg = colours[1 - fgSlot];
    cell.shape = shape;
    return cell;
  }
  cell.problem = "a shape that is no glyph";
  return cell;
}

// Whether the cell shows the glyph in these colours (read either way round:
// a glyph and its inverse in swapped colours look the same).
inline bool Shows(const Cell& cell, uint8_t ch, int fg, int bg) {
  const uint8_t* g = Glyph8x8(ch);
  bool empty = true, full = true;
  for (int r = 0; r < 8; ++r) {
    empty = empty && g[r] == 0;
    full = full && g[r] == 0xFF;
  }
  if (empty || full || fg == bg) {
    int only = empty ? bg : fg;
    return cell.ok && cell.fg == only && cell.bg == only;
  }
  bool same = true, inverse = true;
  for (int r = 0; r < 8; ++r) {
    same = same && cell.shape[r] == g[r];
    inverse = inverse && cell.shape[r] == static_cast<uint8_t>(~g[r]);
  }
  return cell.ok &&
         ((same && cell.fg == fg && cell.bg == bg) || (inverse && cell.fg == bg && cell.bg == fg));
}

inline bool Blank(uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

class WindowTest : public ClickdeckTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!child::OnPath(tool)) SKIP_OR_FAIL_UNDER_CI() << tool << " is not installed";
    display_ = xvfb::Start("1400x1000x24", xvfb_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  void TearDown() override {
    if (clickdeck_ > 0) {
      kill(clickdeck_, SIGKILL);
      waitpid(clickdeck_, nullptr, 0);
    }
    xvfb::Stop(xvfb_);
    // A sanitizer's report from the terminal itself (its exit code is its
    // own: it ends with _Exit).
    std::string log = e2e::ReadFile(dir_ / "clickdeck.log");
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                               "WARNING: ThreadSanitizer", "runtime error:"})
      EXPECT_EQ(log.find(report), std::string::npos) << log;
  }

  // The terminal in the window: no terminal, standard input from /dev/null.
  void StartInWindow(const std::vector<std::string>& environment = {}) {
    std::vector<std::string> env = {"DISPLAY=" + display_,
                                    "CLICKDECK_INI=" + (dir_ / "clickdeck.ini"),
                                    "CLICKDECK_DRIVE_C=" + dir_.path(),
                                    "CLICKDECK_SPEAKER=none",
                                    "CLICKDECK_VIDEO_DISPLAY=window",
                                    "PATH=/usr/bin:/bin",
                                    "HOME=" + dir_.path()};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ClickdeckPath(), log = dir_ / "clickdeck.log";
    clickdeck_ = fork();
    if (clickdeck_ == 0) {
      setsid();
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(out, 1);
      dup2(out, 2);
      char* argv[] = {program.data(), nullptr};
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    ASSERT_TRUE(e2e::WaitUntil([&] { return !WindowId().empty(); }, 30000))
        << e2e::ReadFile(dir_ / "clickdeck.log");
  }

  std::string X(std::vector<std::string> argv, int* status = nullptr) const {
    argv.insert(argv.begin(), {"env", "DISPLAY=" + display_});
    return e2e::Run(argv, status, 30000);
  }

  std::string WindowId() const {
    std::string id = X({"xdotool", "search", "--name", "^Clickdeck$"});
    return id.substr(0, id.find('\n'));
  }

  bool Capture(Shot& shot) const {
    return xwd::Parse(X({"xwd", "-silent", "-id", WindowId()}), shot);
  }

  // The window's 80x50 cells; false when the picture is not 640x400 times a
  // whole scale.
  bool ReadScreen(std::vector<Cell>& cells, int& scale) const {
    Shot shot;
    if (!Capture(shot)) return false;
    scale = std::min(shot.width / 640, shot.height / 400);
    if (scale < 1) return false;
    int x0 = (shot.width - 640 * scale) / 2, y0 = (shot.height - 400 * scale) / 2;
    cells.clear();
    for (int r = 0; r < 50; ++r)
      for (int c = 0; c < 80; ++c) cells.push_back(ReadCell(shot, x0, y0, scale, r, c));
    return true;
  }

  // The 1-based row as text (CP437 codes as read).
  static std::string Text(const std::vector<Cell>& cells, int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(cells[(row - 1) * 80 + c].ch);
    return text;
  }

  // Every row, for a failure's message.
  std::string ScreenText() const {
    std::vector<Cell> cells;
    int scale = 0;
    if (!ReadScreen(cells, scale)) return "(no picture)";
    std::string text;
    for (int r = 1; r <= 50; ++r) {
      for (char c : Text(cells, r)) text += c >= 32 && c < 127 ? c : '.';
      text += '\n';
    }
    return text;
  }

  // The 1-based row that shows the text, 0 for none.
  int RowWith(const std::string& text) const {
    std::vector<Cell> cells;
    int scale = 0;
    if (!ReadScreen(cells, scale)) return 0;
    for (int r = 1; r <= 50; ++r)
      if (Text(cells, r).find(text) != std::string::npos) return r;
    return 0;
  }
  bool WaitForTextAnywhere(const std::string& text, int millis = 30000) const {
    return e2e::WaitUntil([&] { return RowWith(text) > 0; }, millis);
  }

  bool WaitForText(int row, const std::string& text, int millis = 30000) const {
    return e2e::WaitUntil(
        [&] {
          std::vector<Cell> cells;
          int scale = 0;
          return ReadScreen(cells, scale) && Text(cells, row).find(text) != std::string::npos;
        },
        millis);
  }

  // A left click on a 1-based cell.
  void ClickCell(int row, int column) const {
    Shot shot;
    ASSERT_TRUE(Capture(shot));
    int scale = std::min(shot.width / 640, shot.height / 400);
    int x0 = (shot.width - 640 * scale) / 2, y0 = (shot.height - 400 * scale) / 2;
    int x = x0 + ((column - 1) * 8 + 4) * scale, y = y0 + ((row - 1) * 8 + 4) * scale;
    X({"xdotool", "mousemove", "--window", WindowId(), std::to_string(x), std::to_string(y)});
    X({"xdotool", "mousedown", "1"});
    usleep(30000);
    X({"xdotool", "mouseup", "1"});
  }

  // Keys go to the window under the pointer.
  void TypeText(const std::string& text) const {
    X({"xdotool", "mousemove", "--window", WindowId(), "5", "5"});
    X({"xdotool", "type", "--delay", "20", text});
  }
  void Key(const std::string& name) const { X({"xdotool", "key", name}); }

  int WaitForClickdeck(double seconds) {
    int status = child::Wait(clickdeck_, seconds);
    clickdeck_ = -1;
    return status;
  }

  std::string display_;
  pid_t xvfb_ = -1, clickdeck_ = -1;
};
}  // namespace window_e2e
