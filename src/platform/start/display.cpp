#include "platform/start/display.h"

#include <poll.h>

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

// The window stays drawn while the program runs on a thread of its own.
int RunBesideTheWindow(const std::string& commandLine, const std::string& directory,
                       const std::vector<std::string>& environment) {
  std::atomic<bool> done{false};
  int status = 0;
  HostWindowProgramRunning(true);
  std::thread program([&] {
    status = RunCommandLine(commandLine, directory, environment);
    done.store(true);
  });
  while (!done.load()) {
    HostWindowKeepAlive();
    int fd = HostWindowInputFd();
    pollfd p{fd, POLLIN, 0};
    poll(&p, fd >= 0 ? 1 : 0, kProgramLookMillis);
  }
  program.join();
  HostWindowProgramRunning(false);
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
  HostTerminalRelease();
  int status = RunCommandLine(commandLine, directory, environment);
  HostTerminalReclaim();
  return status;
}
