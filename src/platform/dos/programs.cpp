#include "platform/programs.h"

#include <dirent.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/programs_internal.h"
#include "platform/machine/host_interface.h"
#include "platform/trace.h"

namespace {
// Only the blank separates, so tabs and quotes stay inside words, and runs of blanks give no empty
// words: " dir  /w " becomes "dir" and "/w".
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The executable named `name` in `dir`, compared without regard to case;
// an exact match wins.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  if (IsExecutableFile(exact)) return exact;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // readdir gives no fixed order, so among names that differ only in case the first executable
      // met wins.
      if (SameIgnoringCase(name, e->d_name) && IsExecutableFile(dir + "/" + e->d_name)) {
        found = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

std::string FindProgram(const std::string& name, const std::string& cwd) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
  std::string found = FindInDirectory(cwd, name);
  if (!found.empty()) return found;
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= rest.size()) {
    size_t colon = rest.find(':', start);
    std::string dir =
        rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      found = FindInDirectory(dir, name);
      if (!found.empty()) return found;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

// The terminal's environment with the given entries put in, as putenv()
// would: "NAME=value" sets NAME (the last of the same name wins), "NAME"
// alone removes it.
std::vector<const char*> ProgramEnvironment(const std::vector<std::string>& entries) {
  auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  auto setLater = [&](size_t from, std::string_view key) {
    for (size_t i = from; i < entries.size(); ++i)
      if (name(entries[i]) == key) return true;
    return false;
  };
  std::vector<const char*> envp;
  for (char** e = environ; *e; ++e)
    if (!setLater(0, name(*e))) envp.push_back(*e);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].find('=') != std::string::npos && !setLater(i + 1, name(entries[i])))
      envp.push_back(entries[i].c_str());
  envp.push_back(nullptr);
  return envp;
}

constexpr int kTerminalFd = 0;
constexpr long kWaitStepNanos = 20'000'000;
constexpr int kStepsBeforeKill = 50;  // a second for SIGTERM to end the group

void SleepStep() {
  timespec step{0, kWaitStepNanos};
  nanosleep(&step, nullptr);
}

// The user's terminal goes to a process group, as a shell gives it to a job
// (SIGTTOU held off: the caller may be in the background for a moment).
// Safe between fork and exec.
void GiveTerminalTo(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(kTerminalFd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Ends the program's group: SIGTERM, and SIGKILL for what is left a second
// later. Answers the status to report.
int EndGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  kill(-pid, SIGCONT);
  int status = 0;
  for (int step = 0; waitpid(pid, &status, WNOHANG) != pid; ++step) {
    if (step == kStepsBeforeKill) kill(-pid, SIGKILL);
    SleepStep();
  }
  kill(-pid, SIGKILL);  // what the program left behind in its group
  return 128 + SIGTERM;
}

// Waits for the program. Ctrl-Z stops it: the caller then stops too, as a
// shell's job would, and both go on together (fg). A signal that ends the
// caller (ending) ends the program's group first.
int WaitForProgram(pid_t pid, bool ownsTerminal, bool (*ending)()) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (done < 0 && errno != EINTR) return 127;
    if (done == pid && WIFSTOPPED(status)) {
      // Without the terminal nobody would let the caller go on: the
      // program alone is let go on.
      if (ownsTerminal) {
        GiveTerminalTo(getpgrp());
        raise(SIGSTOP);
        GiveTerminalTo(pid);
      } else {
        SleepStep();
      }
      kill(-pid, SIGCONT);
      continue;
    }
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ending && ending()) return EndGroup(pid);
    SleepStep();
  }
}

// In the child: the terminal becomes the program's own, as a terminal
// window gives it (a session of its own whose controlling terminal it is).
bool TakeTerminal(int terminal) {
  if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd)
    if (dup2(terminal, fd) < 0) return false;
  return true;
}

int RunProgram(const std::vector<std::string>& words, const std::string& cwd,
               const std::vector<std::string>& environment, bool (*ending)(), int terminal) {
  std::string program;
  if (words.empty()) {
    const char* shell = std::getenv("SHELL");
    program = shell && *shell ? shell : "/bin/sh";
  } else {
    program = FindProgram(words[0], cwd);
    if (program.empty()) {
      dprintf(terminal >= 0 ? terminal : STDERR_FILENO, "%s: program not found\n",
              words[0].c_str());
      return 127;
    }
  }
  // Everything the child needs is built before the fork: in a program with
  // threads, the child of fork() must not allocate (an allocator lock held by
  // another thread at the fork is never released in the child).
  std::vector<const char*> envp = ProgramEnvironment(environment);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(words.empty() ? program.c_str() : words[0].c_str()));
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
  argv.push_back(nullptr);
  // The program runs in a process group of its own, which has the user's
  // terminal while it runs (its keys, Ctrl-C among them, are its own), so
  // that the whole of it can be ended with the terminal.
  // On a terminal of its own, it leads a session there instead.
  bool ownsTerminal = terminal < 0 && isatty(kTerminalFd) && tcgetpgrp(kTerminalFd) == getpgrp();
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (terminal >= 0) {
      if (!TakeTerminal(terminal)) _exit(127);
    } else {
      setpgid(0, 0);
      if (ownsTerminal) GiveTerminalTo(getpid());
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), const_cast<char* const*>(envp.data()));
    _exit(127);
  }
  if (terminal < 0) setpgid(pid, pid);
  if (ownsTerminal) GiveTerminalTo(pid);
  int status = WaitForProgram(pid, ownsTerminal, ending);
  if (ownsTerminal) GiveTerminalTo(getpgrp());
  return status;
}
}  // namespace

int DosExec(const std::string& commandLine) {
  Trace("program: runs \"", commandLine, commandLine.empty() ? "\" (the user's shell)" : "\"");
  int status = Host().Exec(commandLine);
  Trace("program: ended with status ", status);
  return status;
}

int RunCommandLine(const std::string& commandLine, const std::string& directory,
                   const std::vector<std::string>& environment, bool (*ending)(), int terminal) {
  return RunProgram(SplitWords(commandLine), directory, environment, ending, terminal);
}
