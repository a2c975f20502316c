#include "platform/host/tty.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/render.h"
#include "platform/machine/idle.h"

namespace {
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
// Lent to a program: the modes a program expects, on the alternate screen
// cleared.
constexpr char kLend[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
constexpr char kLeaveLent[] = "\x1b[H\x1b[2J\x1b[?1049l";
constexpr char kLeave[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals that end the program at once: the terminal is given back first.
// Faults always; the others unless they were ignored when Clickdeck started.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGSYS};

// Signal handlers read and write it too: flags are atomics, and nothing here
// needs an allocation.
struct Tty {
  termios original{}, raw{};
  std::atomic<bool> opened{false}, taken{false}, programRunning{false};
  std::atomic<bool> lent{false};  // a program has the alternate screen
  std::atomic<int> endSignal{0};
  std::atomic<bool> mouse{false};
  std::atomic<bool> resized{false}, redraw{false}, writing{false};
  std::atomic<const ScreenRenderer*> renderer{nullptr};
  char restoreSize[32] = "";
  // The screen text on the way out is built here.
  char text[kScreenRows * (kScreenColumns * 3 + 2) + 2];
  // Indexed by signal number, 1 to 64; slot 0 stays unused. OnCrash passes a crash on to the
  // handler kept here.
  struct sigaction old[65];
  bool installed[65] = {};
  char altStack[64 * 1024];
};
Tty g;

// Writes without caring whether the terminal is still there.
void RawWrite(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(tty::kOutputFd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// A signal that comes on another thread while the main thread writes a
// frame waits for it, so that the restore does not land inside a sequence.
void WaitForWriter() {
  // At most 100 sleeps of 1 ms, so about a tenth of a second: a writer stuck on a blocked terminal
  // must not hold up the restore for good.
  for (int i = 0; i < 100 && g.writing.load(); ++i) {
    timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

// WriteAll blocks these on its own thread. Otherwise a handler could interrupt the very write that
// WaitForWriter waits for, and use up the whole wait.
sigset_t EndAndStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  return set;
}

void OnEndSignal(int sig) {
  int saved = errno;
  if (g.programRunning && (sig == SIGINT || sig == SIGQUIT)) {
    errno = saved;
    return;  // the program's Ctrl-C: it reached the program too
  }
  if (g.endSignal.exchange(sig) != 0) {
    // Asked twice: end now.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending until the
    // return. The restore below still happens before the default action ends the process.
    raise(sig);
  }
  WaitForWriter();
  tty::GiveBack(true);
  PlatformWake();
  errno = saved;
}

void OnCrash(int sig, siginfo_t* info, void* context) {
  // The restore comes first, since the old handler or the default action may not come back.
  tty::GiveBack(true);
  const struct sigaction& old = g.old[sig];
  sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
    old.sa_sigaction(sig, info, context);
  } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

void OnStop(int) {
  int saved = errno;
  bool wasTaken = g.taken.load();
  if (wasTaken) {
    WaitForWriter();
    tty::GiveBack(false);
  }
  // SIGSTOP cannot be caught, so the process really stops here; the lines below run once it is
  // continued.
  raise(SIGSTOP);
  // Going on (SIGCONT): take the terminal again unless a program has it.
  if (wasTaken && !g.programRunning) {
    tty::Take();
    g.redraw = true;
  }
  errno = saved;
}

// Also covers a stop by SIGSTOP itself, which never passes through OnStop.
void OnContinue(int) {
  g.redraw = true;
}

void OnResize(int) {
  g.resized = true;
}

void Install(int sig, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  if (action) {
    sa.sa_sigaction = action;
    sa.sa_flags |= SA_SIGINFO;
  } else {
    sa.sa_handler = handler;
  }
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  // Signals ignored when Clickdeck started (nohup) stay ignored; a fault
  // cannot be.
  bool fault = false;
  for (int crash : kCrashSignals) fault = fault || sig == crash;
  if (!fault && old.sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT) return;
  if (sigaction(sig, &sa, &g.old[sig]) == 0) g.installed[sig] = true;
}

void RestoreAtExit() {
  tty::GiveBack(true);
}

// The terminal's modes as found: bytes prepared beforehand, write(2) and
// tcsetattr, so that a signal handler may do it.
void Leave(bool withText) {
  RawWrite(kLeave, sizeof kLeave - 1);
  RawWrite(g.restoreSize, std::strlen(g.restoreSize));
  const ScreenRenderer* renderer = g.renderer.load();
  if (withText && renderer) {
    size_t n = renderer->ShownText(g.text, sizeof g.text - 2);
    if (n > 0) {
      g.text[n++] = '\r';
      g.text[n++] = '\n';
      RawWrite(g.text, n);
    }
  }
  tcsetattr(tty::kInputFd, TCSADRAIN, &g.original);
}

// A write to a pipe nobody reads (a printer command that died, a program
// gone) fails with EPIPE instead of ending the terminal. A handler rather
// than SIG_IGN, which the programs the terminal runs would inherit.
void OnBrokenPipe(int) {}
}  // namespace

namespace tty {
bool Open(std::string& error) {
  if (!isatty(kOutputFd)) {
    error =
        "standard output is not a terminal; Clickdeck draws its screen on the terminal it "
        "is started from";
    return false;
  }
  if (!isatty(kInputFd)) {
    error =
        "standard input is not a terminal; Clickdeck reads its keys from the terminal it is "
        "started from";
    return false;
  }
  if (tcgetattr(kInputFd, &g.original) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  g.raw = g.original;
  // With ICRNL off, Enter arrives as 13 and not as 10.
  g.raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  // Without OPOST a line feed no longer returns the cursor to column 1, so text written in raw
  // mode needs its own carriage returns.
  g.raw.c_oflag &= ~OPOST;
  g.raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.raw.c_cflag = (g.raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
  // A read returns as soon as one byte is there, with no timer.
  g.raw.c_cc[VMIN] = 1;
  g.raw.c_cc[VTIME] = 0;
  g.restoreSize[0] = '\0';
  g.opened = true;
  // Open may be called again; the exit hook is registered once.
  static bool atExitSet = false;
  if (!atExitSet) std::atexit(RestoreAtExit);
  atExitSet = true;
  return true;
}

void UseMouse(bool on) {
  g.mouse = on;
}

bool Take() {
  if (!g.opened) return false;
  if (tcsetattr(kInputFd, TCSADRAIN, &g.raw) != 0) return false;
  g.taken = true;
  // Also after a lend: the program may have left the alternate screen.
  g.lent = false;
  RawWrite(kEnter, sizeof kEnter - 1);
  if (g.mouse) RawWrite(kMouseOn, sizeof kMouseOn - 1);
  return true;
}

void Lend() {
  if (!g.taken.exchange(false)) return;
  g.lent = true;
  RawWrite(kLend, sizeof kLend - 1);
  tcsetattr(kInputFd, TCSADRAIN, &g.original);
}

void GiveBack(bool withText) {
  if (!g.taken.exchange(false)) {
    // Ended while a program had the screen: what it printed goes with it.
    if (g.lent.exchange(false)) {
      RawWrite(kLeaveLent, sizeof kLeaveLent - 1);
      RawWrite(g.restoreSize, std::strlen(g.restoreSize));
    }
    return;
  }
  Leave(withText);
}

bool Taken() {
  return g.taken;
}

void PutBackAsFound() {
  if (!g.opened) return;
  g.taken = false;
  g.lent = false;
  Leave(false);
}

void RestoreSizeOnExit(int rows, int columns) {
  // 25 rows and 80 columns give ESC[8;25;80t. Even two 11-character ints make 28 characters and
  // the terminator, which fits in 32.
  std::snprintf(g.restoreSize, sizeof g.restoreSize, "\x1b[8;%d;%dt", rows, columns);
}

void ShowTextOf(const ScreenRenderer* renderer) {
  g.renderer = renderer;
}

void WriteUnchecked(const std::string& s) {
  RawWrite(s.data(), s.size());
}

bool WriteAll(const char* data, size_t length) {
  sigset_t block = EndAndStopSignals(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  g.writing = true;
  bool ok = true;
  // taken is tested again on each round, so a restore from another thread ends the frame early.
  // That case, like a call while the terminal is not taken, still returns true.
  while (length > 0 && g.taken) {
    ssize_t n = write(kOutputFd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A program left the terminal non-blocking: wait until it takes more.
      pollfd p{kOutputFd, POLLOUT, 0};
      // Waits 100 ms at most, so that a terminal given back meanwhile is noticed.
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  // Cleared before the mask is restored: a signal held back until then is delivered at that call,
  // and its handler must not find a writer still marked.
  g.writing = false;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void InstallSignalHandlers() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = g.altStack;
    ours.ss_size = sizeof g.altStack;
    sigaltstack(&ours, nullptr);
  }
  for (int sig : kEndSignals) Install(sig, OnEndSignal, nullptr);
  for (int sig : kCrashSignals) Install(sig, nullptr, OnCrash);
  for (int sig : kFatalSignals) Install(sig, nullptr, OnCrash);
  Install(SIGTSTP, OnStop, nullptr);
  Install(SIGPIPE, OnBrokenPipe, nullptr);
  Install(SIGCONT, OnContinue, nullptr);
  Install(SIGWINCH, OnResize, nullptr);
}

void RemoveSignalHandlers() {
  for (int sig = 1; sig < 65; ++sig) {
    if (!g.installed[sig]) continue;
    sigaction(sig, &g.old[sig], nullptr);
    g.installed[sig] = false;
  }
}

void SetProgramRunning(bool running) {
  g.programRunning = running;
}

int EndRequested() {
  // Stays set once a signal has asked for the end; reading does not clear it.
  return g.endSignal;
}

bool TakeResized() {
  // Reads and clears in one step, so a resize that arrives just afterwards is kept for the next
  // call.
  return g.resized.exchange(false);
}

bool TakeRedraw() {
  return g.redraw.exchange(false);
}
}  // namespace tty
