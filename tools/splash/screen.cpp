/*
 * Shows a pixel canvas in a terminal with ANSI escape sequences and reads keys while it is up.
 * TerminalTakeOver comes first: it installs the signal handlers, switches input to raw mode and
 * enters the alternate screen; TerminalGiveBack reverses the screen and input changes. Between the
 * two, EncodeFrame turns a canvas into one string for WriteToTerminal, and WaitForInput reports
 * keys, size changes and stop requests. The signal handlers only set flags, which WaitForInput
 * turns into results.
 */
#include "screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t resized = 0;
bool takenOver = false;
bool rawInput = false;
termios savedTermios{};

void OnStop(int sig) {
  stopSignal = sig;
}
void OnResize(int) {
  resized = 1;
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);  // no SA_RESTART: poll() must wake up
}

// Picks the nearer of two candidates: the closest entry of the 6x6x6 cube (16-231) and of the grey
// ramp (232-255). For 128,128,128 the cube offers 135 per channel, squared distance 147, while the
// ramp has exactly 128, so the result is 244. A tie keeps the cube entry.
int Palette256(Rgb c) {
  // The limits lie midway between the values in steps: 114 still gives 1 (95), 115 gives 2 (135),
  // and 235 upwards gives 5 (255).
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int steps[] = {0, 95, 135, 175, 215, 255};
  int r = level(c.r), g = level(c.g), b = level(c.b);
  auto distance = [&](int rr, int gg, int bb) {
    return (rr - c.r) * (rr - c.r) + (gg - c.g) * (gg - c.g) + (bb - c.b) * (bb - c.b);
  };
  int cube = 16 + 36 * r + 6 * g + b;
  int cubeDistance = distance(steps[r], steps[g], steps[b]);
  int grey = (c.r + c.g + c.b) / 3;
  int greyIndex = grey < 8 ? 0 : grey > 238 ? 23 : (grey - 8) / 10;
  int greyValue = 8 + 10 * greyIndex;
  return distance(greyValue, greyValue, greyValue) < cubeDistance ? 232 + greyIndex : cube;
}

void AppendColour(std::string& out, bool foreground, Rgb c, bool truecolour) {
  char buf[32];
  if (truecolour)
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, c.r, c.g, c.b);
  else
    std::snprintf(buf, sizeof buf, "\x1b[%d;5;%dm", foreground ? 38 : 48, Palette256(c));
  out += buf;
}

bool Same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}
}  // namespace

TerminalSize QueryTerminalSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {};
}

bool TruecolourWanted() {
  const char* ct = std::getenv("COLORTERM");
  return ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
}

std::string EncodeFrame(const Canvas& canvas, double brightness, bool truecolour) {
  std::string out;
  out.reserve(size_t(canvas.width) * canvas.height * 12);
  for (int row = 0; row * 2 < canvas.height; ++row) {
    char pos[24];
    std::snprintf(pos, sizeof pos, "\x1b[%d;1H", row + 1);
    out += pos;
    // The remembered colours start afresh on each row, so its first cell sets its background
    // whatever the row above left behind.
    bool haveFg = false, haveBg = false;
    Rgb fg, bg;
    for (int x = 0; x < canvas.width; ++x) {
      Rgb top = Scale(canvas.At(x, row * 2), brightness);
      // With an odd height the last row has no lower pixel; repeating the upper one makes the cell
      // a plain blank.
      Rgb bottom = row * 2 + 1 < canvas.height ? Scale(canvas.At(x, row * 2 + 1), brightness) : top;
      if (!haveBg || !Same(bg, bottom)) {
        AppendColour(out, false, bottom, truecolour);
        bg = bottom;
        haveBg = true;
      }
      if (Same(top, bottom)) {  // one colour: a blank on the background will do
        out += ' ';
        continue;
      }
      if (!haveFg || !Same(fg, top)) {
        AppendColour(out, true, top, truecolour);
        fg = top;
        haveFg = true;
      }
      out += "\xe2\x96\x80";  // upper half block
    }
  }
  out += "\x1b[0m";
  return out;
}

void WriteToTerminal(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // Output is non-blocking and full: wait up to 100 ms for room, then try the same bytes
      // again.
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone; nothing more to show
    }
  }
}

void TerminalTakeOver() {
  Handle(SIGINT, OnStop);
  Handle(SIGTERM, OnStop);
  Handle(SIGHUP, OnStop);
  Handle(SIGQUIT, OnStop);
  Handle(SIGWINCH, OnResize);
  // Writing to a closed pipe then fails with EPIPE, which ends WriteToTerminal's loop, instead of
  // killing the process.
  signal(SIGPIPE, SIG_IGN);
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedTermios) == 0) {
    termios raw = savedTermios;
    // Without ISIG, Ctrl-C arrives as an ordinary key byte; SIGINT still comes if another process
    // sends it.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    // With both at 0, read() never blocks and returns 0 when no byte is waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    rawInput = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  takenOver = true;
  WriteToTerminal("\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
}

void TerminalGiveBack() {
  if (!takenOver) return;
  // Cleared before any output, so a second call returns at once.
  takenOver = false;
  WriteToTerminal("\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l");
  // Keys typed during the picture are dropped with the raw mode.
  if (rawInput) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTermios);
  rawInput = false;
}

WaitResult WaitForInput(int millis) {
  // Stop is tested before resize, so it wins when both are pending. Several size changes between
  // calls merge into one kResized.
  if (stopSignal) return WaitResult::kStopped;
  if (resized) {
    resized = 0;
    return WaitResult::kResized;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // Without a terminal for keys there is nothing to wait for but the clock.
  int ready = poll(&p, rawInput ? 1 : 0, millis);
  if (ready < 0) {
    if (stopSignal) return WaitResult::kStopped;
    if (resized) {
      resized = 0;
      return WaitResult::kResized;
    }
    return WaitResult::kTimeout;  // another signal: the caller looks at its clock
  }
  if (ready == 0) return WaitResult::kTimeout;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::kStopped;
  char buf[64];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  // poll() has just reported input, so an empty read means end of input, not a missing key.
  if (n <= 0) return WaitResult::kStopped;
  // Take the rest of an escape sequence too, so none of it leaks out.
  while (poll(&p, 1, 30) > 0 && read(STDIN_FILENO, buf, sizeof buf) > 0) {
  }
  return WaitResult::kKey;
}

int StopSignal() {
  return stopSignal;
}

bool TerminalHasKeys() {
  return rawInput;
}
