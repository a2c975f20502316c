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
#include "platform/console/vga_palette.h"
#include "platform/keyboard.h"
#include "platform/machine/idle.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/window/event_fd.h"
#include "platform/window/icon.h"
#include "platform/window/keys.h"
#include "platform/window/layout.h"
#include "platform/window/program_keys.h"
#include "platform/window/program_screen.h"
#include "platform/window/program_tty.h"

namespace {
constexpr uint64_t kFrameMicros = 1000000 / 60;
// The VGA blinks characters at about 1.9 Hz and the cursor twice as fast.
constexpr uint64_t kBlinkMicros = 266667, kCursorBlinkMicros = 133333;
// Without a descriptor to wait on, sleeps look at the events this often.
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
};

struct Window {
  bool started = false, mouse = false, mono = false, aspect43 = false, fullscreen = false;
  bool redrawAll = true, swallowText = false, programRunning = false, closeAsked = false;
  SDL_Window* window = nullptr;
  SDL_Surface* shadow = nullptr;  // when the window's pixels are not 32-bit
  int inputFd = -1;
  int signalFd = -1;  // readable once an end signal came
  WindowLayout layout;
  uint32_t colours[16] = {};
  uint16_t buttons = 0;
  uint64_t lastFrame = 0;
  ScreenImage image;
  Picture picture;
  std::vector<PixelRect> changed;
  std::vector<SDL_Rect> rects;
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

SDL_Surface* Target() {
  return g.shadow ? g.shadow : SDL_GetWindowSurface(g.window);
}

// The window's size or pixels changed: a new layout, drawn whole.
void NewLayout() {
  SDL_Surface* surface = SDL_GetWindowSurface(g.window);
  if (!surface) return;
  if (g.shadow) SDL_FreeSurface(g.shadow);
  g.shadow = nullptr;
  if (surface->format->BytesPerPixel != 4)
    g.shadow =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Surface* target = Target();
  if (!target) return;
  for (int i = 0; i < 16; ++i)
    g.colours[i] = SDL_MapRGB(target->format, kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b);
  g.layout = LayoutFor(surface->w, surface->h, g.aspect43);
  g.redrawAll = true;
}

// Rectangles of rows next to each other as one: one request to the X
// server for a scrolled screen rather than fifty.
const std::vector<PixelRect>& MergedRows(std::vector<PixelRect>& rects) {
  size_t kept = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    PixelRect r = rects[i];
    PixelRect& last = rects[kept > 0 ? kept - 1 : 0];
    if (kept > 0 && r.y == last.y + last.height) {
      int right = std::max(last.x + last.width, r.x + r.width);
      last.x = std::min(last.x, r.x);
      last.width = right - last.x;
      last.height += r.height;
    } else {
      rects[kept++] = r;
    }
  }
  rects.resize(kept);
  return rects;
}

// A row of picture pixels into the window's, each `Scale` of them across
// (a whole number, as the layout keeps it; the compiler's own loop for the
// common scales).
template <int Scale, typename ColourAt>
uint32_t* ScaleRow(uint32_t* out, uint32_t* end, size_t from, ColourAt colourAt) {
  for (; out + Scale <= end; out += Scale) {
    uint32_t colour = colourAt(from++);
    for (int i = 0; i < Scale; ++i) out[i] = colour;
  }
  return out;
}

// Scales a rectangle of the picture into the window's pixels; colourAt
// gives the window's pixel for a pixel of the picture.
template <typename ColourAt>
SDL_Rect Draw(SDL_Surface* target, const PixelRect& r, ColourAt colourAt) {
  const WindowLayout& l = g.layout;
  int x0 = l.x + r.x * l.scale, x1 = std::min(l.x + (r.x + r.width) * l.scale, target->w);
  int y0 = l.y + r.y * l.height / kPictureHeight;
  int y1 = std::min(l.y + (r.y + r.height) * l.height / kPictureHeight, target->h);
  int lastSource = -1;
  uint32_t* lastRow = nullptr;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                            static_cast<size_t>(y) * target->pitch);
    int source = (y - l.y) * kPictureHeight / l.height;
    if (source == lastSource && lastRow) {
      std::memcpy(row + x0, lastRow + x0, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    size_t from = static_cast<size_t>(source) * kPictureWidth + static_cast<size_t>(r.x);
    uint32_t *out = row + x0, *end = row + x1;
    switch (l.scale) {
      case 1:
        out = ScaleRow<1>(out, end, from, colourAt);
        break;
      case 2:
        out = ScaleRow<2>(out, end, from, colourAt);
        break;
      case 3:
        out = ScaleRow<3>(out, end, from, colourAt);
        break;
      default:
        for (; out + l.scale <= end; out += l.scale) std::fill_n(out, l.scale, colourAt(from++));
        break;
    }
    if (out < end)
      std::fill(out, end, colourAt(from + static_cast<size_t>(out - row - x0) / l.scale));
    lastSource = source;
    lastRow = row;
  }
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void Present() {
  SDL_Surface* surface = SDL_GetWindowSurface(g.window);
  SDL_Surface* target = Target();
  if (!surface || !target) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  g.rects.clear();
  auto drawAll = [&](auto colourAt) {
    if (g.redrawAll) {
      SDL_FillRect(target, nullptr, g.colours[0]);
      Draw(target, {0, 0, kPictureWidth, kPictureHeight}, colourAt);
    } else {
      for (const PixelRect& r : MergedRows(g.changed)) g.rects.push_back(Draw(target, r, colourAt));
    }
  };
  if (g.program.shown) {
    const uint32_t* rgb = g.program.screen->Pixels();
    const SDL_PixelFormat* f = target->format;
    drawAll([rgb, f](size_t at) {
      uint32_t c = rgb[at];
      return (c >> 16 & 0xFF) << f->Rshift | (c >> 8 & 0xFF) << f->Gshift | (c & 0xFF) << f->Bshift;
    });
  } else {
    const uint8_t* vga = g.picture.Pixels();
    drawAll([vga](size_t at) { return g.colours[vga[at]]; });
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (g.shadow) SDL_BlitSurface(g.shadow, nullptr, surface, nullptr);
  if (g.redrawAll || g.shadow)
    SDL_UpdateWindowSurface(g.window);
  else if (!g.rects.empty())
    SDL_UpdateWindowSurfaceRects(g.window, g.rects.data(), static_cast<int>(g.rects.size()));
  g.redrawAll = false;
}

void ToggleFullScreen() {
  g.fullscreen = !g.fullscreen;
  SDL_SetWindowFullscreen(g.window, g.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  NewLayout();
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

// The 0-based cell under a point of the window.
void CellAt(int x, int y, int& column, int& row) {
  const WindowLayout& l = g.layout;
  int px = std::clamp((x - l.x) * kPictureWidth / std::max(1, l.width), 0, kPictureWidth - 1);
  int py = std::clamp((y - l.y) * kPictureHeight / std::max(1, l.height), 0, kPictureHeight - 1);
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

// The window's own events; false for the others.
bool WindowEvent(const SDL_Event& e) {
  if (e.type == SDL_QUIT) {
    g.closeAsked = true;
    return true;
  }
  if (e.type != SDL_WINDOWEVENT) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      NewLayout();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      g.redrawAll = true;
      break;
    default:
      break;
  }
  return true;
}

// Alt-Enter is the window's own, whoever has the keys.
bool FullScreenKey(const SDL_KeyboardEvent& key) {
  SDL_Keycode sym = key.keysym.sym;
  if (!((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT))) return false;
  if (!key.repeat) ToggleFullScreen();
  return true;
}

void InputEvent(const SDL_Event& e) {
  bool swallow = g.swallowText;
  g.swallowText = false;
  switch (e.type) {
    case SDL_KEYDOWN: {
      if (FullScreenKey(e.key)) return;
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
      if (!FullScreenKey(e.key))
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
      if (e.wheel.y != 0) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        mouse(x, y, e.wheel.y > 0 ? 4 : 5, true);
      }
      break;
    default:
      break;
  }
}

// The window closed or an end signal came while a program runs: it is hung
// up as a closed terminal window hangs up its programs.
void HangUpTheProgram() {
  if (!g.program.tty || g.program.tty->Master() < 0) return;
  if (g.closeAsked) SDL_HideWindow(g.window);
  g.program.tty->HangUp(kHangUpGraceMillis);
}

bool EventsMayHaveCome() {
  if (g.inputFd < 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || EventsReadAlready(g.window))
    return true;
  pollfd p{g.inputFd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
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
  SDL_Event e;
  while (endSignal == 0 && SDL_WaitEvent(&e)) {
    if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) return;
    if (WindowEvent(e)) HostWindowRender(true);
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
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Clickdeck");
  // The window's pixels go straight to the X server (shared memory, only the
  // rectangles that changed): SDL's default puts them through an OpenGL
  // texture, which on a software renderer (llvmpipe) wakes a dozen threads
  // to draw the whole window for each changed cell.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  g.aspect43 = settings.videoAspect == "4:3";
  g.mono = settings.videoColors == "mono";
  g.mouse = settings.mouse != "none";
  SDL_Rect usable{0, 0, 1280, 800};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int width = 0, height = 0;
  StartSize(usable.w, usable.h, g.aspect43, width, height);
  g.window = SDL_CreateWindow("Clickdeck", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE);
  if (!g.window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(g.window, kPictureWidth, g.aspect43 ? 480 : kPictureHeight);
  SetWindowIcon(g.window);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  g.inputFd = EventDescriptor(g.window);
  endSignal = 0;
  if (g.signalFd < 0) g.signalFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  InstallSignalHandlers();
  g.started = true;
  g.picture.Invalidate();
  g.buttons = 0;
  g.lastFrame = 0;
  NewLayout();
  return true;
}

void HostWindowStop(int exitCode) {
  if (!g.started) return;
  HostWindowRender(true);
  if (exitCode == 1) WaitForTheUser();
  PrintScreenText();
  RemoveSignalHandlers();
  if (g.shadow) SDL_FreeSurface(g.shadow);
  g.shadow = nullptr;
  SDL_DestroyWindow(g.window);
  g.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g.started = false;
}

void HostWindowPoll() {
  if (!g.started) return;
  if (int sig = endSignal.load()) PlatformEnd(128 + sig);
  // Asking SDL for events asks the X server (a round trip): only when some
  // may have come.
  if (!EventsMayHaveCome()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (!WindowEvent(e)) InputEvent(e);
  if (g.closeAsked) PlatformEnd(0);
  if (g.redrawAll) HostWindowRender(true);
}

int HostWindowInputFd() {
  return g.started ? g.inputFd : -1;
}

int HostWindowTimeoutMillis() {
  if (!g.started) return -1;
  // Events read already and queued are not seen on the descriptor.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || EventsReadAlready(g.window)) return 0;
  uint64_t now = PlatformMicros();
  int timeout = g.inputFd < 0 ? kEventLookMillis : -1;
  auto sooner = [&timeout](int millis) {
    if (millis >= 0 && (timeout < 0 || millis < timeout)) timeout = millis;
  };
  sooner(NoticeMillisLeft(now));
  if (g.picture.Blinks())
    sooner(static_cast<int>((kCursorBlinkMicros - now % kCursorBlinkMicros + 999) / 1000));
  return timeout;
}

void HostWindowRender(bool force) {
  if (!g.started) return;
  uint64_t now = PlatformMicros();
  if (!force && now - g.lastFrame < kFrameMicros) return;
  g.lastFrame = now;
  if (g.program.shown) {
    g.changed.clear();
    g.program.screen->Update(g.changed);
    if (g.redrawAll || !g.changed.empty()) Present();
    return;
  }
  ScreenFromVideo(g.mono, g.image);
  ApplyNotice(g.image, now);
  g.changed.clear();
  g.picture.Update(g.image, now / kBlinkMicros % 2 == 0, now / kCursorBlinkMicros % 2 == 0,
                   g.changed);
  if (g.redrawAll || !g.changed.empty()) Present();
}

void HostWindowKeepAlive() {
  if (!g.started) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) WindowEvent(e);
  if (g.redrawAll) {
    g.picture.Invalidate();
    HostWindowRender(true);
  }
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
  if (g.inputFd >= 0) fds[n++] = {g.inputFd, POLLIN, 0};
  int timeout = g.inputFd < 0 || doneFd < 0 ? kEventLookMillis : -1;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || EventsReadAlready(g.window)) timeout = 0;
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
    if (!p.shown) g.redrawAll = true;  // the program's screen from now on
    p.shown = true;
    p.screen->Feed(output.data(), output.size());
    if (p.screen->TakeBell()) HostWindowBell();
  }
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (!WindowEvent(e)) ProgramInputEvent(e);
  p.toProgram += p.screen->TakeOutput();
  p.tty->Write(p.toProgram);
  if (g.closeAsked || endSignal.load() != 0) HangUpTheProgram();
  if (g.redrawAll && !p.shown) g.picture.Invalidate();
  HostWindowRender(g.redrawAll);
}

void HostWindowProgramEnd() {
  g.programRunning = false;
  if (!g.program.tty) return;
  bool shown = g.program.shown;
  g.program = ProgramView{};
  if (shown) {
    g.picture.Invalidate();
    g.redrawAll = true;
    HostWindowRender(true);
  }
}

bool HostWindowEnding() {
  return endSignal.load() != 0;
}

void HostWindowBell() {
  if (g.started) SDL_FlashWindow(g.window, SDL_FLASH_BRIEFLY);
}

bool HostWindowHasMouse() {
  return g.mouse;
}
