/*
 * Takes the launcher from its command line to a running terminal. LauncherMain prepares the
 * working directory, then either does one task and returns (import, export, prepare only) or
 * starts the terminal. Without the demo board the terminal replaces the launcher process; with it
 * the launcher stays as the parent, passes signals on and stops the board when the terminal has
 * ended.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_import.h"
#include "demo_board.h"
#include "launcher.h"
#include "options.h"
#include "phone_book.h"
#include "platform/known_hosts.h"
#include "platform/settings.h"
#include "work_directory.h"

namespace {
// Set by RunAndWait and read in the signal handler; -1 while there is no terminal to signal.
volatile pid_t g_terminal = -1;

int Fail(const std::string& message) {
  std::fprintf(stderr, "clickdeck: %s\n", message.c_str());
  return 1;
}

// A signal for the launcher is meant for the terminal too: it ends and
// puts the user's terminal back, then the launcher stops the board.
void PassOn(int signal) {
  if (g_terminal > 0) kill(g_terminal, signal);
}

// A path the user gave, as seen from the directory the launcher started in.
std::string FromHere(const std::string& path) {
  // An empty path stays empty, as LauncherMain takes that to mean the option was not given. When
  // getcwd fails the path is used as it is.
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// The terminal's exit status, or 128 + the signal that ended it.
int RunAndWait(const std::string& terminal) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execl(terminal.c_str(), terminal.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "clickdeck: cannot run %s: %s\n", terminal.c_str(), std::strerror(errno));
    _exit(127);
  }
  if (pid < 0) return Fail("cannot start " + terminal);
  // Set before the handlers are installed, so that PassOn finds the pid from its first call.
  g_terminal = pid;
  struct sigaction pass {};
  // No SA_RESTART is set, so a signal interrupts waitpid with EINTR and the loop below waits again
  // until the terminal has really ended.
  pass.sa_handler = PassOn;
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signal, &pass, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The pid is free for reuse once reaped, so a late signal must not be sent to it.
  g_terminal = -1;
  // A terminal ended by SIGTERM (15) gives 143, as a shell would report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

int LauncherMain(int argc, char** argv, const Programs& programs) {
  LaunchOptions options;
  std::string error;
  if (!ParseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
    return Fail(error);
  if (options.help) {
    std::fputs(kLaunchUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("clickdeck %s\n", CLICKDECK_VERSION);
    return 0;
  }

  // Resolved before the working directory is prepared, so that a relative path keeps its meaning
  // whatever becomes of the current directory.
  std::string importFile = FromHere(options.importFile), exportFile = FromHere(options.exportFile);
  std::string dir = WorkDirectoryPath(error);
  if (dir.empty() || !PrepareWorkDirectory(dir, programs, options.demo, error)) return Fail(error);
  // The board list goes into the directory and the phone book the terminal uses.
  if (!importFile.empty()) return ImportBoards(importFile, PlatformSettings().modemPhonebook);
  if (!exportFile.empty()) return ExportBoards(exportFile, PlatformSettings().modemPhonebook);
  std::string phoneBook = dir + "/phonebook.txt";
  // These are the ports from the options; a demo run points the numbers again once the board has
  // said its real ones.
  if (!PointDemoNumbers(phoneBook, options.boardPort, options.sshBoardPort, error))
    return Fail(error);
  if (options.prepareOnly) {
    std::printf("clickdeck: the working directory is ready: %s\n", dir.c_str());
    return 0;
  }

  std::string terminal = options.program.empty() ? programs.terminal : options.program;
  if (!options.display.empty()) setenv("CLICKDECK_VIDEO_DISPLAY", options.display.c_str(), 1);
  // Checked before the board is started, so this way out leaves no child to stop.
  if (access(terminal.c_str(), X_OK) != 0)
    return Fail("the working directory is ready (" + dir + "), but the terminal is " +
                (programs.installed ? "missing" : "not built yet") + ":\nclickdeck: " + terminal +
                " does not exist.");
  DemoBoard board;
  if (options.demo) {
    if (access(programs.demoBoard.c_str(), X_OK) != 0)
      return Fail("the demo board " + programs.demoBoard + " does not exist");
    if (!StartDemoBoard(programs.demoBoard, dir, board, error)) return Fail(error);
    // The board picks free ports at each start, so the phone book can be right only after
    // StartDemoBoard. From here on an early return has to stop the board first.
    if (!PointDemoNumbers(phoneBook, board.port, board.sshPort, error)) {
      StopDemoBoard(board);
      return Fail(error);
    }
    std::string knownHosts = KnownHostsPath(PlatformSettings());
    // Not fatal: the calls still work, but the user is asked about the key.
    if (!VouchForDemoBoard(board, knownHosts))
      std::fprintf(stderr,
                   "clickdeck: cannot write the demo board's host key into %s: its SSH calls "
                   "will ask to trust it\n",
                   knownHosts.c_str());
    std::printf(
        "clickdeck: the demo board answers %s (ATDT%s, or entry 1 of the dialing directory),\n"
        "clickdeck: and %s over SSH (entry 3; any name, password demo).\n",
        kDemoNumber, kDemoNumber, kSshDemoNumber);
  }
  if (!HasTerminalSettings())
    std::printf("clickdeck: first run: Clickdeck asks for its settings and writes zvt.cfg.\n");
  if (!options.demo) {
    // execl discards whatever stdio still holds, so messages going to a pipe or file would be lost
    // without the flush.
    std::fflush(nullptr);
    execl(terminal.c_str(), terminal.c_str(), static_cast<char*>(nullptr));
    return Fail("cannot run " + terminal + ": " + std::strerror(errno));
  }
  // A child process rather than execl, because the launcher has to outlive the terminal to stop
  // the board.
  int status = RunAndWait(terminal);
  StopDemoBoard(board);
  return status;
}
