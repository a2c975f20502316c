/*
 * Runs the session with the user's terminal: tty handles modes and signals, InputDecoder turns
 * bytes into events, ScreenRenderer turns the screen image into bytes, and g holds the state
 * between calls. After a successful Start, Poll carries input to the key buffer and mouse driver,
 * and Render carries the picture out. Release and Reclaim bracket a program that borrows the
 * terminal. A failed write sets hungUp and an end signal leaves its number in tty; the next Poll
 * ends the process for either.
 */
#include "platform/host/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
extern "C" {
#include <unibilium.h>  // a C header without C++ guards
}

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/console/screen_dump.h"
#include "platform/console/screen_image.h"
#include "platform/host/colours.h"
#include "platform/host/input.h"
#include "platform/host/render.h"
#include "platform/host/tty.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/timer.h"

namespace {
constexpr int kSizeWaitMillis = 300;
constexpr int kHangUpExitCode = 129;  // as a shell reports a hang-up

struct Host {
  bool started = false, released = false, mouse = false, tooSmall = false, hungUp = false;
  ColourLevel level = ColourLevel::k16;
  ScreenRenderer renderer;
  std::unique_ptr<InputDecoder> decoder;
  uint64_t lastFrame = 0;
  std::string out;
  std::vector<InputEvent> events;
  ScreenImage image;
};
Host g;

struct TermInfo {
  int colours = -1;  // unknown
  bool mouse = false;
};

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Terminals that report xterm mouse events, for a TERM without terminfo.
bool MouseByName(const std::string& term) {
  for (const char* family : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot",
                             "wezterm", "vte", "gnome", "konsole", "st-", "putty", "mintty"})
    if (StartsWith(term, family)) return true;
  return false;
}

// Colours and mouse from terminfo: a terminal that names a mouse key
// (kmous) reports the mouse; the Linux console's kmous belongs to gpm,
// which speaks no xterm reports.
TermInfo ReadTermInfo(const char* term) {
  TermInfo info;
  std::string name = term ? term : "";
  if (name.empty() || name == "dumb") {
    info.colours = 0;
    return info;
  }
  if (unibi_term* ut = unibi_from_term(name.c_str())) {
    // An entry without a colour count gives a negative number, which becomes 0 here: no colours,
    // as opposed to -1 for a terminal without terminfo.
    info.colours = std::max(0, unibi_get_num(ut, unibi_max_colors));
    const char* kmous = unibi_get_str(ut, unibi_key_mouse);
    info.mouse = kmous && *kmous;
    unibi_destroy(ut);
  } else {
    info.mouse = MouseByName(name);
  }
  if (name == "linux" || StartsWith(name, "linux-")) info.mouse = false;
  return info;
}

bool TerminalSize(int& rows, int& columns) {
  winsize ws{};
  // A size of 0 counts as unknown. On failure rows and columns keep their old values, which the
  // waiting loop in GetScreenSize relies on.
  if (ioctl(tty::kOutputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

bool BigEnough(int rows, int columns) {
  return rows >= kScreenRows && columns >= kScreenColumns;
}

std::string SizeText(int rows, int columns) {
  return std::to_string(columns) + "x" + std::to_string(rows);
}

// Asks for 80x50 and waits a moment for a terminal that can resize itself.
bool GetScreenSize(std::string& error) {
  int rows = 0, columns = 0;
  if (!TerminalSize(rows, columns)) return true;  // unknown: trust it
  if (rows == kScreenRows && columns == kScreenColumns) return true;
  tty::WriteUnchecked("\x1b[8;50;80t");
  std::string restore = "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
  tty::RestoreSizeOnExit(rows, columns);
  int nowRows = rows, nowColumns = columns;
  for (int waited = 0; !BigEnough(nowRows, nowColumns) && waited < kSizeWaitMillis; waited += 10) {
    usleep(10000);
    TerminalSize(nowRows, nowColumns);
  }
  if (BigEnough(nowRows, nowColumns)) return true;
  // Take has not run yet, so GiveBack would not send the old size; it is sent here.
  tty::WriteUnchecked(restore);
  error = "the terminal is " + SizeText(nowRows, nowColumns) +
          ", but Clickdeck needs at least 80x50: enlarge the window or choose a smaller font";
  return false;
}

// Instead of a garbled screen, while the terminal is too small.
void ShowTooSmall(int rows, int columns) {
  std::string text = "This terminal is " + SizeText(rows, columns) +
                     ". Clickdeck needs at least 80 columns and 50 rows: please enlarge the "
                     "window or choose a smaller font.";
  std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  size_t width = static_cast<size_t>(std::max(columns, 10)), line = 0;
  size_t start = 0;
  while (start < text.size() && line < static_cast<size_t>(rows)) {
    size_t end = std::min(text.size(), start + width);
    if (end < text.size()) {
      // Take turned auto-wrap off, so lines are broken here at the last space that fits. At width
      // 20, the search back from index 20 in "This terminal is 60x20." finds the space at 16, and
      // the next line starts at 17.
      size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > start) end = space;
    }
    if (line++ > 0) out += "\r\n";
    out.append(text, start, end - start);
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  if (!tty::WriteAll(out)) g.hungUp = true;
}

void CheckSize() {
  int rows = 0, columns = 0;
  // Done even if the size cannot be read: a resize may have disturbed the screen, and the
  // too-small message overwrites it.
  g.renderer.Invalidate();
  if (!TerminalSize(rows, columns)) return;
  g.tooSmall = !BigEnough(rows, columns);
  if (g.tooSmall) ShowTooSmall(rows, columns);
}

[[noreturn]] void EndForHangUp() {
  tty::GiveBack(false);
  PlatformEnd(kHangUpExitCode);
}
}  // namespace

bool HostTerminalStart(const Settings& settings, std::string& error) {
  if (g.started) return true;
  if (!tty::Open(error)) return false;
  const char* term = std::getenv("TERM");
  TermInfo info = ReadTermInfo(term);
  g.level = ChooseColourLevel(settings.videoColors, std::getenv("COLORTERM"), info.colours);
  g.mouse = settings.mouse != "none" && info.mouse;
  if (!GetScreenSize(error)) return false;
  g.renderer.SetLevel(g.level);
  tty::ShowTextOf(&g.renderer);
  tty::UseMouse(g.mouse);
  g.decoder = std::make_unique<InputDecoder>(term);
  // Handlers go in before Take, so a signal that arrives just after raw mode begins finds one that
  // restores the terminal; if Take fails they come out again.
  tty::InstallSignalHandlers();
  if (!tty::Take()) {
    tty::RemoveSignalHandlers();
    error = "cannot put the terminal into raw mode";
    return false;
  }
  g.started = true;
  g.released = g.tooSmall = g.hungUp = false;
  g.lastFrame = 0;
  return true;
}

void HostTerminalStop() {
  if (!g.started) return;
  HostTerminalRender(true);  // the last picture is the text that stays
  tty::GiveBack(true);
  tty::RemoveSignalHandlers();
  g.started = false;
}

void HostTerminalPoll() {
  if (!g.started) return;
  // The signal's handler has already given the terminal back, so this must come before the Taken
  // test, which would return. SIGTERM gives 128 + 15 = 143.
  if (int sig = tty::EndRequested()) PlatformEnd(128 + sig);
  if (g.hungUp) EndForHangUp();
  if (!tty::Taken()) return;
  if (tty::TakeRedraw()) {
    g.decoder->Reset();
    CheckSize();
  }
  uint64_t now = PlatformMicros();
  bool got = false;
  pollfd p{tty::kInputFd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    // Input is read before a hang-up is acted on, so bytes that came ahead of it still count. A
    // read of 0 bytes is the end of the terminal.
    if (p.revents & POLLIN) {
      char buffer[4096];
      ssize_t n = read(tty::kInputFd, buffer, sizeof buffer);
      if (n > 0) {
        g.decoder->Push(buffer, static_cast<size_t>(n));
        got = true;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        EndForHangUp();
      }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      EndForHangUp();
    }
  }
  // Without new bytes Decode still runs while an Esc waits, since its time may be up and it then
  // counts as a key.
  if (!got && g.decoder->TimeoutMillis(now) < 0) return;
  g.events.clear();
  g.decoder->Decode(now, g.events);
  for (const InputEvent& e : g.events) {
    if (!e.mouse && IsScreenDumpKey(e.key))
      ScreenDumpAndTell();
    else if (!e.mouse)
      KeyBufferPush(e.key);
    else if (g.mouse)
      MouseFeed(e.column, e.row, e.buttons);
  }
}

int HostTerminalInputFd() {
  // Also -1 while a program has the terminal, so its input is not waited on here.
  return g.started && tty::Taken() ? tty::kInputFd : -1;
}

int HostTerminalTimeoutMillis() {
  if (!g.started || !g.decoder) return -1;
  uint64_t now = PlatformMicros();
  int decoder = g.decoder->TimeoutMillis(now), notice = NoticeMillisLeft(now);
  // A negative value means nothing to wait for: -1 and 400 give 400, 12 and 400 give 12.
  return decoder < 0 ? notice : notice < 0 ? decoder : std::min(decoder, notice);
}

void HostTerminalRender(bool force) {
  if (!g.started || !tty::Taken()) return;
  // Checked before tooSmall, so that enlarging the window clears that flag and drawing resumes.
  if (tty::TakeResized()) CheckSize();
  if (g.tooSmall) return;
  uint64_t now = PlatformMicros();
  if (!force && now - g.lastFrame < kFrameMicros) return;
  g.lastFrame = now;
  ScreenFromVideo(g.level == ColourLevel::kMono, g.image);
  ApplyNotice(g.image, now);
  g.out.clear();
  if (g.renderer.Frame(g.image, g.out) && !tty::WriteAll(g.out)) g.hungUp = true;
}

void HostTerminalRelease(bool keepScreen) {
  if (!g.started || !tty::Taken()) return;
  // Set before cooked mode returns and Ctrl-C raises signals again: OnEndSignal ignores SIGINT and
  // SIGQUIT while this is on.
  tty::SetProgramRunning(true);
  if (keepScreen)
    tty::Lend();
  else
    tty::GiveBack(false);
  g.released = true;
}

void HostTerminalReclaim() {
  if (!g.started || !g.released) return;
  g.released = false;
  tty::SetProgramRunning(false);
  if (tty::EndRequested()) {
    // A signal during the program found nothing taken, so its handler left the modes alone; they
    // are reset here.
    tty::PutBackAsFound();
    return;
  }
  if (!tty::Take()) return;
  g.decoder->Reset();
  CheckSize();
  HostTerminalRender(true);
}

bool HostTerminalEnding() {
  // Stays true once a signal has come, as nothing resets the number.
  return tty::EndRequested() != 0;
}

void HostTerminalBell() {
  if (g.started && tty::Taken() && !tty::WriteAll("\a", 1)) g.hungUp = true;
}

bool HostTerminalHasMouse() {
  return g.mouse;
}

bool HostTerminalHasColour() {
  // True before a start as well, from the k16 default in Host.
  return g.level != ColourLevel::kMono;
}
