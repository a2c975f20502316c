#include "platform/window/window.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/picture.h"
#include "platform/console/screen_dump.h"
#include "platform/keyboard.h"
#include "platform/machine/idle.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/window/keys.h"
#include "platform/window/program_keys.h"
#include "platform/window/program_screen.h"
#include "platform/window/program_tty.h"
#include "platform/window/window_thread.h"

namespace {
// Without a descriptor to wait on, the program's wait looks at it this often.
constexpr int kEventLookMillis = 10;
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// A program on the window's terminal that outlives its hang-up this long is
// killed.
constexpr int kHangUpGraceMillis = 2000;
// A program that writes without pause still leaves room for the window's
// events and frames after this much of its output.
constexpr size_t kProgramReadLimit = 256 * 1024;

// An outside program on the window's own pseudo-terminal: its screen is
// shown from its first output on, and the window's keys and mouse are its.
struct ProgramView {
  std::unique_ptr<ProgramTty> tty;
  std::unique_ptr<ProgramScreen> screen;
  std::string toProgram;  // keys and replies it has not taken yet
  bool shown = false;
  bool handedWhole = false;  // its whole picture went to the window's thread
};

// The program's thread's side of the window; the window itself is its
// thread's (window_thread.h).
struct Window {
  bool started = false, mouse = false, mono = false;
  bool swallowText = false, programRunning = false, closeAsked = false;
  int signalFd = -1;  // readable once an end signal came
  uint16_t buttons = 0;
  uint64_t lastFrame = 0;
  ScreenImage image;   // the screen as last taken from video memory
  ScreenImage handed;  // as last handed to the window's thread
  bool handedValid = false;
  std::vector<PixelRect> changed;
  std::vector<SDL_Event> events;
  std::vector<std::string> keys;
  ProgramView program;
  struct sigaction old[65];
  bool installed[65] = {};
};
Window g;
std::atomic<int> endSignal{0};

void OnEndSignal(int sig) {
  int saved = errno;
  if (!(g.programRunning && (sig == SIGINT || sig == SIGQUIT))) {
    if (endSignal.exchange(sig) != 0) {
      signal(sig, SIG_DFL);  // asked twice: end now
      raise(sig);
    }
    uint64_t one = 1;
    ssize_t ignored = write(g.signalFd, &one, sizeof one);
    (void)ignored;
    PlatformWake();
  }
  errno = saved;
}

void InstallSignalHandlers() {
  for (int sig : kEndSignals) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = OnEndSignal;
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // nohup's stay ignored
    if (sigaction(sig, &sa, &g.old[sig]) == 0) g.installed[sig] = true;
  }
}

void RemoveSignalHandlers() {
  for (int sig : kEndSignals) {
    if (!g.installed[sig]) continue;
    sigaction(sig, &g.old[sig], nullptr);
    g.installed[sig] = false;
  }
}

void PushKeys() {
  for (const std::string& key : g.keys) {
    if (IsScreenDumpKey(key)) {
      ScreenDumpAndTell();
      HostWindowRender(true);
    } else {
      KeyBufferPush(key);
    }
  }
  g.keys.clear();
}

// The 0-based cell under a point of the picture (the window's thread gives
// the mouse's positions in its pixels).
void CellAt(int x, int y, int& column, int& row) {
  int px = std::clamp(x, 0, kPictureWidth - 1), py = std::clamp(y, 0, kPictureHeight - 1);
  int columns = g.program.shown ? ProgramScreen::kColumns : g.image.columns;
  int rows = g.program.shown ? ProgramScreen::kRows : g.image.rows;
  column = px * std::max(1, columns) / kPictureWidth;
  row = py * std::max(1, rows) / kPictureHeight;
}

uint16_t ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

void FeedMouse(int x, int y) {
  if (!g.mouse) return;
  int column = 0, row = 0;
  CellAt(x, y, column, row);
  MouseFeed(column, row, g.buttons);
}

// The events the window's thread handed over, for `handle`; its close is
// noted here.
template <typename Handle>
void TakeEvents(Handle handle) {
  WindowThreadTakeEvents(g.events);
  for (const SDL_Event& e : g.events) {
    if (e.type == SDL_QUIT)
      g.closeAsked = true;
    else
      handle(e);
  }
}

void InputEvent(const SDL_Event& e) {
  bool swallow = g.swallowText;
  g.swallowText = false;
  switch (e.type) {
    case SDL_KEYDOWN: {
      if (IsFullScreenKey(e.key.keysym.sym, e.key.keysym.mod)) return;
      SDL_Keycode sym = e.key.keysym.sym;
      uint16_t mod = e.key.keysym.mod;
      if (sym == SDLK_F12 && e.key.repeat) return;
      if (DecodeKeyPress(sym, mod, g.keys) == KeyPress::kKeys) g.swallowText = true;
      PushKeys();
      break;
    }
    case SDL_TEXTINPUT:
      if (swallow) return;
      DecodeTextInput(e.text.text, g.keys);
      PushKeys();
      break;
    case SDL_MOUSEMOTION:
      FeedMouse(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
      g.buttons |= ButtonBit(e.button.button);
      FeedMouse(e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      g.buttons &= static_cast<uint16_t>(~ButtonBit(e.button.button));
      FeedMouse(e.button.x, e.button.y);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        g.buttons = 0;  // a release outside the window is not seen
        if (g.mouse) MouseFeed(g.image.cursorColumn, g.image.cursorRow, 0);
      }
      break;
    default:
      break;
  }
}

// An event for the program on the window's terminal.
void ProgramInputEvent(const SDL_Event& e) {
  ProgramScreen& screen = *g.program.screen;
  bool swallow = g.swallowText;
  g.swallowText = false;
  auto mouse = [&](int x, int y, int button, bool pressed) {
    int column = 0, row = 0;
    CellAt(x, y, column, row);
    screen.Mouse(row, column, button, pressed, VTERM_MOD_NONE);
  };
  switch (e.type) {
    case SDL_KEYDOWN:
      if (!IsFullScreenKey(e.key.keysym.sym, e.key.keysym.mod))
        g.swallowText = ProgramKeyPress(screen, e.key.keysym.sym, e.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      if (!swallow) ProgramTextInput(screen, e.text.text);
      break;
    case SDL_MOUSEMOTION:
      mouse(e.motion.x, e.motion.y, 0, false);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = e.button.button == SDL_BUTTON_LEFT     ? 1
                   : e.button.button == SDL_BUTTON_MIDDLE ? 2
                   : e.button.button == SDL_BUTTON_RIGHT  ? 3
                                                          : 0;
      if (button > 0) mouse(e.button.x, e.button.y, button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.y != 0) mouse(e.wheel.mouseX, e.wheel.mouseY, e.wheel.y > 0 ? 4 : 5, true);
      break;
    default:
      break;
  }
}

// The window closed or an end signal came while a program runs: it is hung
// up as a closed terminal window hangs up its programs.
void HangUpTheProgram() {
  if (!g.program.tty || g.program.tty->Master() < 0) return;
  if (g.closeAsked) WindowThreadHide();
  g.program.tty->HangUp(kHangUpGraceMillis);
}

// What the last screen said, for a terminal the window was started from.
void PrintScreenText() {
  if (!isatty(STDOUT_FILENO)) return;
  std::string text;
  size_t kept = 0;
  for (int r = 0; r < g.image.rows; ++r) {
    int last = g.image.columns - 1;
    auto ch = [&](int c) { return g.image.cells[2 * (r * g.image.columns + c)]; };
    while (last >= 0 && (ch(last) == ' ' || ch(last) == 0 || ch(last) == 0xFF)) --last;
    for (int c = 0; c <= last; ++c) text += Cp437Glyph(ch(c));
    if (last >= 0) kept = text.size();
    text += '\n';
  }
  text.resize(kept);
  if (!text.empty()) text += '\n';
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// After a failed start: the message stays until the user has read it.
void WaitForTheUser() {
  HostWindowRender(true);
  bool read = false;
  while (!read && endSignal == 0 && !g.closeAsked) {
    pollfd fds[2] = {{WindowThreadEventFd(), POLLIN, 0}, {g.signalFd, POLLIN, 0}};
    poll(fds, 2, -1);
    TakeEvents([&read](const SDL_Event& e) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) read = true;
    });
  }
}
}  // namespace

bool HostWindowAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

bool HostWindowStart(const Settings& settings, std::string& error) {
  if (g.started) return true;
  if (!WindowThreadStart(settings.videoAspect == "4:3", error)) return false;
  g.mono = settings.videoColors == "mono";
  g.mouse = settings.mouse != "none";
  endSignal = 0;
  if (g.signalFd < 0) g.signalFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  InstallSignalHandlers();
  g.started = true;
  g.closeAsked = false;
  g.handedValid = false;
  g.buttons = 0;
  g.lastFrame = 0;
  return true;
}

void HostWindowStop(int exitCode) {
  if (!g.started) return;
  HostWindowRender(true);
  if (exitCode == 1) WaitForTheUser();
  PrintScreenText();
  RemoveSignalHandlers();
  WindowThreadStop();
  g.started = false;
}

void HostWindowPoll() {
  if (!g.started) return;
  if (int sig = endSignal.load()) PlatformEnd(128 + sig);
  if (!WindowThreadEventsWaiting()) return;
  TakeEvents(InputEvent);
  if (g.closeAsked) PlatformEnd(0);
}

int HostWindowInputFd() {
  return g.started ? WindowThreadEventFd() : -1;
}

int HostWindowTimeoutMillis() {
  if (!g.started) return -1;
  if (WindowThreadEventsWaiting()) return 0;
  // The window's thread blinks on its own; a notice ends by the clock.
  return NoticeMillisLeft(PlatformMicros());
}

// Hands what the window shows to its thread, which draws it: only what
// changed, at most 60 times a second unless forced.
void HostWindowRender(bool force) {
  if (!g.started) return;
  uint64_t now = PlatformMicros();
  if (!force && now - g.lastFrame < kFrameMicros) return;
  ProgramView& p = g.program;
  if (p.shown) {
    if (!p.screen->Pending() && p.handedWhole) return;
    g.changed.clear();
    p.screen->Update(g.changed);
    // A new program's first picture goes whole: the thread keeps the last.
    if (!p.handedWhole) g.changed.assign(1, PixelRect{0, 0, kPictureWidth, kPictureHeight});
    p.handedWhole = true;
    if (g.changed.empty()) return;
    WindowThreadShowProgram(p.screen->Pixels(), g.changed);
    g.lastFrame = now;
    return;
  }
  ScreenFromVideo(g.mono, g.image);
  ApplyNotice(g.image, now);
  if (g.handedValid && g.image == g.handed) return;
  g.handed = g.image;
  g.handedValid = true;
  WindowThreadShowScreen(g.image);
  g.lastFrame = now;
}

// The window's thread draws and redraws by itself: only its close is kept.
void HostWindowKeepAlive() {
  if (g.started && WindowThreadEventsWaiting()) TakeEvents([](const SDL_Event&) {});
}

int HostWindowProgramBegin() {
  if (g.started) g.program.tty = ProgramTty::Open(ProgramScreen::kRows, ProgramScreen::kColumns);
  // Without a terminal of its own the program shares the one the window was
  // started from, whose Ctrl-C is then the program's.
  g.programRunning = !g.program.tty;
  if (!g.program.tty) return -1;
  g.program.screen = std::make_unique<ProgramScreen>();
  g.program.toProgram.clear();
  g.program.shown = false;
  return g.program.tty->Slave();
}

void HostWindowProgramServe(int doneFd) {
  if (!g.program.tty) return;
  ProgramView& p = g.program;
  int master = p.tty->Master();
  // Wait for the window's events, the program's output, room for what it
  // has not taken, its end or an end signal; a frame that is due ends it.
  pollfd fds[4];
  int n = 0;
  fds[n++] = {doneFd, POLLIN, 0};
  fds[n++] = {g.signalFd, POLLIN, 0};
  if (master >= 0)
    fds[n++] = {master, static_cast<short>(POLLIN | (p.toProgram.empty() ? 0 : POLLOUT)), 0};
  fds[n++] = {WindowThreadEventFd(), POLLIN, 0};
  int timeout = doneFd < 0 ? kEventLookMillis : -1;
  if (WindowThreadEventsWaiting()) timeout = 0;
  if (p.shown && p.screen->Pending()) {
    uint64_t since = PlatformMicros() - g.lastFrame;
    int frame = since >= kFrameMicros ? 0 : static_cast<int>((kFrameMicros - since + 999) / 1000);
    timeout = timeout < 0 ? frame : std::min(timeout, frame);
  }
  poll(fds, static_cast<nfds_t>(n), timeout);
  uint64_t signalled;
  while (read(g.signalFd, &signalled, sizeof signalled) > 0) {
  }

  std::string output;
  p.tty->Read(output, kProgramReadLimit);
  if (!output.empty()) {
    p.shown = true;  // the program's screen from now on
    p.screen->Feed(output.data(), output.size());
    if (p.screen->TakeBell()) HostWindowBell();
  }
  TakeEvents(ProgramInputEvent);
  p.toProgram += p.screen->TakeOutput();
  p.tty->Write(p.toProgram);
  if (g.closeAsked || endSignal.load() != 0) HangUpTheProgram();
  HostWindowRender(false);
}

void HostWindowProgramEnd() {
  g.programRunning = false;
  if (!g.program.tty) return;
  bool shown = g.program.shown;
  g.program = ProgramView{};
  if (shown) {
    g.handedValid = false;  // the PC's screen again
    HostWindowRender(true);
  }
}

bool HostWindowEnding() {
  return endSignal.load() != 0;
}

void HostWindowBell() {
  if (g.started) WindowThreadFlash();
}

bool HostWindowHasMouse() {
  return g.mouse;
}
