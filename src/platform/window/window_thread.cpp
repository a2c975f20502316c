#include "platform/window/window_thread.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/console/vga_palette.h"
#include "platform/window/event_fd.h"
#include "platform/window/icon.h"
#include "platform/window/keys.h"
#include "platform/window/layout.h"

namespace {
// The VGA blinks characters at about 1.9 Hz and the cursor twice as fast.
constexpr uint64_t kBlinkMicros = 266667, kCursorBlinkMicros = 133333;
// Without a descriptor to wait on, the thread looks at the events this often.
constexpr int kEventLookMillis = 10;
constexpr size_t kProgramPixels = static_cast<size_t>(kPictureWidth) * kPictureHeight;
// More changed rectangles of a program's picture than this, not drawn yet,
// are the whole picture.
constexpr size_t kMostProgramRects = 1024;
constexpr PixelRect kWholePicture{0, 0, kPictureWidth, kPictureHeight};

// What the two threads hand each other, under the lock.
struct Shared {
  std::mutex lock;
  bool screenNew = false, programNew = false, showProgram = false;
  bool flash = false, hide = false, stop = false;
  ScreenImage image;
  std::vector<uint32_t> rgb = std::vector<uint32_t>(kProgramPixels);
  std::vector<PixelRect> rects;   // of rgb, changed since the window's thread took it
  std::vector<SDL_Event> events;  // for the program's thread
  std::atomic<bool> eventsWaiting{false};
  int eventFd = -1;  // readable while events wait
  int wakeFd = -1;   // wakes the window's thread
};
Shared s;

// The window's thread's own.
struct Own {
  SDL_Window* window = nullptr;
  SDL_Surface* shadow = nullptr;  // when the window's pixels are not 32-bit
  int xFd = -1;
  bool aspect43 = false, fullscreen = false;
  WindowLayout layout;
  uint32_t colours[16] = {};
  // What shows (once it came), and whether a frame waits to be drawn.
  bool showProgram = false, haveScreen = false, haveProgram = false;
  bool redrawAll = true, due = false;
  ScreenImage image;
  Picture picture;
  std::vector<uint32_t> rgb = std::vector<uint32_t>(kProgramPixels);
  std::vector<PixelRect> programRects, changed;
  std::vector<SDL_Rect> rects;
  std::vector<SDL_Event> batch;
  uint64_t lastPresent = 0, cursorPhase = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
std::unique_ptr<Own> own;
std::thread windowThread;

uint64_t NowMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - own->start)
                                   .count()) +
         kFrameMicros;  // the first frame is due at once
}

void Signal(int fd) {
  uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

void Drain(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) > 0) {
  }
}

void CopyRect(const uint32_t* from, uint32_t* to, const PixelRect& r) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    size_t at = static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(r.x);
    std::memcpy(to + at, from + at, static_cast<size_t>(r.width) * sizeof *to);
  }
}

// Rectangles of a picture added to those not drawn yet.
void AddRects(std::vector<PixelRect>& to, const std::vector<PixelRect>& more) {
  if (to.size() + more.size() > kMostProgramRects)
    to.assign(1, kWholePicture);
  else
    to.insert(to.end(), more.begin(), more.end());
}

// Only the latest of a run of moves matters.
void Queue(std::vector<SDL_Event>& events, const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION && !events.empty() && events.back().type == SDL_MOUSEMOTION)
    events.back() = e;
  else
    events.push_back(e);
}

SDL_Surface* Target() {
  return own->shadow ? own->shadow : SDL_GetWindowSurface(own->window);
}

// The window's size or pixels changed: a new layout, drawn whole.
void NewLayout() {
  Own& o = *own;
  SDL_Surface* surface = SDL_GetWindowSurface(o.window);
  if (!surface) return;
  if (o.shadow) SDL_FreeSurface(o.shadow);
  o.shadow = nullptr;
  if (surface->format->BytesPerPixel != 4)
    o.shadow =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Surface* target = Target();
  if (!target) return;
  for (int i = 0; i < 16; ++i)
    o.colours[i] = SDL_MapRGB(target->format, kVgaPalette[i].r, kVgaPalette[i].g, kVgaPalette[i].b);
  o.layout = LayoutFor(surface->w, surface->h, o.aspect43);
  o.redrawAll = o.due = true;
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
  const WindowLayout& l = own->layout;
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

// Draws the changed rectangles (or everything) and waits while the X
// server copies them.
void Present() {
  Own& o = *own;
  SDL_Surface* surface = SDL_GetWindowSurface(o.window);
  SDL_Surface* target = Target();
  if (!surface || !target) return;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  o.rects.clear();
  auto drawAll = [&](auto colourAt) {
    if (o.redrawAll) {
      SDL_FillRect(target, nullptr, o.colours[0]);
      Draw(target, kWholePicture, colourAt);
    } else {
      for (const PixelRect& r : MergedRows(o.changed)) o.rects.push_back(Draw(target, r, colourAt));
    }
  };
  if (o.showProgram) {
    const uint32_t* rgb = o.rgb.data();
    const SDL_PixelFormat* f = target->format;
    drawAll([rgb, f](size_t at) {
      uint32_t c = rgb[at];
      return (c >> 16 & 0xFF) << f->Rshift | (c >> 8 & 0xFF) << f->Gshift | (c & 0xFF) << f->Bshift;
    });
  } else {
    const uint8_t* vga = o.picture.Pixels();
    const uint32_t* colours = o.colours;
    drawAll([vga, colours](size_t at) { return colours[vga[at]]; });
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (o.shadow) SDL_BlitSurface(o.shadow, nullptr, surface, nullptr);
  if (o.redrawAll || o.shadow)
    SDL_UpdateWindowSurface(o.window);
  else if (!o.rects.empty())
    SDL_UpdateWindowSurfaceRects(o.window, o.rects.data(), static_cast<int>(o.rects.size()));
  o.redrawAll = false;
}

bool Blinking() {
  return !own->showProgram && own->haveScreen && own->picture.Blinks();
}

// The next frame, once one is due: at most 60 a second.
void DrawIfDue() {
  Own& o = *own;
  uint64_t now = NowMicros();
  if (Blinking() && now / kCursorBlinkMicros != o.cursorPhase) o.due = true;
  if (!o.due || now - o.lastPresent < kFrameMicros) return;
  o.due = false;
  if (!(o.showProgram ? o.haveProgram : o.haveScreen)) return;  // nothing came yet
  o.cursorPhase = now / kCursorBlinkMicros;
  o.changed.clear();
  if (o.showProgram)
    o.changed.swap(o.programRects);
  else
    o.picture.Update(o.image, now / kBlinkMicros % 2 == 0, o.cursorPhase % 2 == 0, o.changed);
  o.programRects.clear();
  if (!o.redrawAll && o.changed.empty()) return;
  Present();
  o.lastPresent = now;
}

void ToggleFullScreen() {
  Own& o = *own;
  o.fullscreen = !o.fullscreen;
  SDL_SetWindowFullscreen(o.window, o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  NewLayout();
}

// A position in the window as one in the picture's pixels.
void ToPicture(int& x, int& y) {
  const WindowLayout& l = own->layout;
  x = std::clamp((x - l.x) * kPictureWidth / std::max(1, l.width), 0, kPictureWidth - 1);
  y = std::clamp((y - l.y) * kPictureHeight / std::max(1, l.height), 0, kPictureHeight - 1);
}

// Takes SDL's events: the window's own here; keys, text, the mouse, focus
// lost and the close for the program's thread (the others are dropped, and
// what they point to freed, so that what is handed over holds no pointers).
void PumpEvents() {
  Own& o = *own;
  SDL_Event e;
  o.batch.clear();
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            NewLayout();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            o.redrawAll = o.due = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            Queue(o.batch, e);
            break;
          default:
            break;
        }
        continue;
      case SDL_KEYDOWN:
        if (IsFullScreenKey(e.key.keysym.sym, e.key.keysym.mod) && !e.key.repeat)
          ToggleFullScreen();
        break;
      case SDL_TEXTINPUT:
      case SDL_QUIT:
        break;
      case SDL_MOUSEMOTION:
        ToPicture(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        ToPicture(e.button.x, e.button.y);
        break;
      case SDL_MOUSEWHEEL:
        SDL_GetMouseState(&e.wheel.mouseX, &e.wheel.mouseY);
        ToPicture(e.wheel.mouseX, e.wheel.mouseY);
        break;
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
        SDL_free(e.drop.file);
        continue;
#if SDL_VERSION_ATLEAST(2, 0, 22)
      case SDL_TEXTEDITING_EXT:
        SDL_free(e.editExt.text);
        continue;
#endif
      default:
        continue;
    }
    Queue(o.batch, e);
  }
  if (o.batch.empty()) return;
  std::lock_guard<std::mutex> hold(s.lock);
  for (const SDL_Event& event : o.batch) Queue(s.events, event);
  if (!s.eventsWaiting.load()) {
    s.eventsWaiting.store(true, std::memory_order_release);
    Signal(s.eventFd);
  }
}

// What the program's thread handed over; false when the window closes.
bool TakeHanded() {
  Own& o = *own;
  Drain(s.wakeFd);
  bool flash = false, hide = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.stop) return false;
    if (s.showProgram != o.showProgram) {
      o.showProgram = s.showProgram;
      o.redrawAll = o.due = true;
    }
    if (std::exchange(s.screenNew, false)) {
      o.image = s.image;
      o.haveScreen = o.due = true;
    }
    if (std::exchange(s.programNew, false)) {
      for (const PixelRect& r : s.rects) CopyRect(s.rgb.data(), o.rgb.data(), r);
      AddRects(o.programRects, s.rects);
      s.rects.clear();
      o.haveProgram = o.due = true;
    }
    flash = std::exchange(s.flash, false);
    hide = std::exchange(s.hide, false);
  }
  if (flash) SDL_FlashWindow(o.window, SDL_FLASH_BRIEFLY);
  if (hide) SDL_HideWindow(o.window);
  return true;
}

// Sleeps until events come, something is handed over, or a frame is due.
void Wait() {
  Own& o = *own;
  int timeout = o.xFd < 0 ? kEventLookMillis : -1;
  auto soonerMicros = [&timeout](uint64_t micros) {
    int millis = static_cast<int>((micros + 999) / 1000);
    if (timeout < 0 || millis < timeout) timeout = millis;
  };
  uint64_t now = NowMicros();
  if (o.due)
    soonerMicros(o.lastPresent + kFrameMicros > now ? o.lastPresent + kFrameMicros - now : 0);
  if (Blinking())
    soonerMicros((o.cursorPhase + 1) * kCursorBlinkMicros -
                 std::min(now, (o.cursorPhase + 1) * kCursorBlinkMicros));
  // Events read already and queued are not seen on the descriptor.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || EventsReadAlready(o.window)) timeout = 0;
  pollfd fds[2] = {{s.wakeFd, POLLIN, 0}, {o.xFd, POLLIN, 0}};
  poll(fds, o.xFd >= 0 ? 2 : 1, timeout);
}

// The window as the thread opens it: an empty message when it opened.
std::string Open(bool aspect43) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Clickdeck");
  // Only a window that shows: SDL would otherwise fall back on one drawn off
  // screen when the display cannot be had (SDL_VIDEODRIVER still chooses).
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
  // The window's pixels go straight to the X server (shared memory, only the
  // rectangles that changed): SDL's default puts them through an OpenGL
  // texture, which on a software renderer (llvmpipe) wakes a dozen threads
  // to draw the whole window for each changed cell.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::string("cannot open a window: ") + SDL_GetError();
  Own& o = *own;
  o.aspect43 = aspect43;
  SDL_Rect usable{0, 0, 1280, 800};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int width = 0, height = 0;
  StartSize(usable.w, usable.h, aspect43, width, height);
  o.window = SDL_CreateWindow("Clickdeck", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE);
  if (!o.window) {
    std::string error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  SDL_SetWindowMinimumSize(o.window, kPictureWidth, aspect43 ? 480 : kPictureHeight);
  SetWindowIcon(o.window);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  o.xFd = EventDescriptor(o.window);
  NewLayout();
  return "";
}

void Close() {
  Own& o = *own;
  if (o.shadow) SDL_FreeSurface(o.shadow);
  o.shadow = nullptr;
  SDL_DestroyWindow(o.window);
  o.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The promise is the thread's: the starting thread may be gone from its
// wait (and its stack) before set_value returns.
void Run(bool aspect43, std::promise<std::string> opened) {
  std::string error = Open(aspect43);
  bool ok = error.empty();
  opened.set_value(std::move(error));
  if (!ok) return;
  while (TakeHanded()) {
    PumpEvents();
    DrawIfDue();
    Wait();
  }
  Close();
}

void Wake() {
  Signal(s.wakeFd);
}
}  // namespace

bool WindowThreadStart(bool aspect43, std::string& error) {
  if (windowThread.joinable()) return true;
  if (s.eventFd < 0) s.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (s.wakeFd < 0) s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.screenNew = s.programNew = s.showProgram = s.flash = s.hide = s.stop = false;
    s.rects.clear();
    s.events.clear();
    s.eventsWaiting.store(false);
  }
  Drain(s.eventFd);
  Drain(s.wakeFd);
  own = std::make_unique<Own>();
  std::promise<std::string> opened;
  std::future<std::string> result = opened.get_future();
  // Signals are the program's thread's to take.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  windowThread = std::thread(Run, aspect43, std::move(opened));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  error = result.get();
  if (error.empty()) return true;
  windowThread.join();
  own.reset();
  return false;
}

void WindowThreadStop() {
  if (!windowThread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.stop = true;
  }
  Wake();
  windowThread.join();
  own.reset();
  std::lock_guard<std::mutex> hold(s.lock);
  s.events.clear();
  s.eventsWaiting.store(false);
  Drain(s.eventFd);
}

int WindowThreadEventFd() {
  return s.eventFd;
}

bool WindowThreadEventsWaiting() {
  return s.eventsWaiting.load(std::memory_order_acquire);
}

void WindowThreadTakeEvents(std::vector<SDL_Event>& events) {
  events.clear();
  if (!WindowThreadEventsWaiting()) return;
  std::lock_guard<std::mutex> hold(s.lock);
  events.swap(s.events);
  s.eventsWaiting.store(false);
  Drain(s.eventFd);
}

void WindowThreadShowScreen(const ScreenImage& image) {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.image = image;
    s.screenNew = true;
    s.showProgram = false;
  }
  Wake();
}

void WindowThreadShowProgram(const uint32_t* rgb, const std::vector<PixelRect>& changed) {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    for (const PixelRect& r : changed) CopyRect(rgb, s.rgb.data(), r);
    AddRects(s.rects, changed);
    s.programNew = true;
    s.showProgram = true;
  }
  Wake();
}

void WindowThreadFlash() {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.flash = true;
  }
  Wake();
}

void WindowThreadHide() {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.hide = true;
  }
  Wake();
}
