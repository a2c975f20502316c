/*
 * Passes display calls to one of two hosts, a window or the user's terminal, by a single flag that
 * DisplayStart sets. The flag is true only after a window has opened, so DisplayStart must come
 * before the other calls. Running a program differs most: the terminal is released before it and
 * reclaimed after it, while a window is still served on the calling thread as the program runs on
 * another.
 */
#include "platform/start/display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/dos/programs_internal.h"
#include "platform/host/terminal.h"
#include "platform/machine/idle.h"
#include "platform/window/window.h"

namespace {
constexpr int kProgramLookMillis = 50;

struct Display {
  bool window = false;
};
Display g;

// The program runs on a thread of its own, on the window's terminal, while
// the window shows it and gives it the keys.
int RunBesideTheWindow(const std::string& commandLine, const std::string& directory,
                       std::vector<std::string> environment) {
  int terminal = HostWindowProgramBegin();
  if (terminal >= 0)
    environment.insert(environment.end(),
                       {"TERM=xterm-256color", "COLORTERM=truecolor", "LINES", "COLUMNS"});
  // Wakes the loop below when the program ends. This function never reads the counter back.
  int done = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<bool> ended{false};
  int status = 0;
  std::thread program([&] {
    status = RunCommandLine(commandLine, directory, environment, HostWindowEnding, terminal);
    // Set before the write, so that a loop woken by the eventfd finds the flag true and leaves.
    ended.store(true);
    uint64_t one = 1;
    ssize_t ignored = write(done, &one, sizeof one);
    (void)ignored;
  });
  while (!ended.load()) {
    if (terminal >= 0) {
      HostWindowProgramServe(done);
      continue;
    }
    HostWindowKeepAlive();
    pollfd p[2] = {{done, POLLIN, 0}, {HostWindowInputFd(), POLLIN, 0}};
    // Without an input descriptor only the first entry is polled. The timeout brings the loop back
    // to HostWindowKeepAlive after at most 50 ms of waiting.
    poll(p, p[1].fd >= 0 ? 2 : 1, kProgramLookMillis);
  }
  // The thread holds references to status and done, so it must finish before done is closed and
  // status is returned.
  program.join();
  close(done);
  HostWindowProgramEnd();
  return status;
}
}  // namespace

bool DisplayStart(const Settings& settings, std::string& error) {
  g.window = false;
  if (settings.videoDisplay == "window" ||
      (settings.videoDisplay == "auto" && HostWindowAvailable())) {
    std::string windowError;
    if (HostWindowStart(settings, windowError)) {
      g.window = true;
      return true;
    }
    // Only an explicit window setting makes this failure final; auto drops the message and tries
    // the terminal.
    if (settings.videoDisplay == "window") {
      error = windowError;
      return false;
    }
  }
  return HostTerminalStart(settings, error);
}

void DisplayStop(int exitCode) {
  if (g.window)
    HostWindowStop(exitCode);
  else
    HostTerminalStop();
}

bool DisplayIsWindow() {
  return g.window;
}

void DisplayPoll() {
  g.window ? HostWindowPoll() : HostTerminalPoll();
}

int DisplayInputFd() {
  return g.window ? HostWindowInputFd() : HostTerminalInputFd();
}

int DisplayTimeoutMillis() {
  return g.window ? HostWindowTimeoutMillis() : HostTerminalTimeoutMillis();
}

void DisplayRender(bool force) {
  g.window ? HostWindowRender(force) : HostTerminalRender(force);
}

void DisplayBell() {
  g.window ? HostWindowBell() : HostTerminalBell();
}

bool DisplayHasMouse() {
  return g.window ? HostWindowHasMouse() : HostTerminalHasMouse();
}

bool DisplayHasColour() {
  return g.window || HostTerminalHasColour();
}

int DisplayRunProgram(const std::string& commandLine, const std::string& directory,
                      const std::vector<std::string>& environment) {
  if (g.window) return RunBesideTheWindow(commandLine, directory, environment);
  // A program (not the user's shell) prints inside the terminal's own
  // screen, which takes its output along.
  HostTerminalRelease(commandLine.find_first_not_of(' ') != std::string::npos);
  int status = RunCommandLine(commandLine, directory, environment, HostTerminalEnding);
  HostTerminalReclaim();
  return status;
}
