// gsz: the terminal's transfer program. It takes the command lines the
// terminal writes (see command_line.h), runs Debian's lrzsz on the COM port
// that the terminal lends it in the variable COMn (on the socket COMn_SOCKET
// when the terminal offers one), and shows the transfer on the user's
// terminal. Received files land in the current directory under lrzsz's
// restricted mode: never outside it, never over a file that is there, never
// as a program. The exit status is lrzsz's.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "files.h"
#include "lrzsz_run.h"
#include "platform/companion.h"
#include "progress_view.h"

namespace {
constexpr int kUsageStatus = 2, kPortStatus = 3, kNoLrzszStatus = 4, kNothingToSend = 1;
// How long the last screen stays when the user's terminal shows it.
constexpr double kSuccessPause = 2, kFailurePause = 10;

bool Interactive() {
  return isatty(0) && isatty(1);
}

// The user's terminal without line editing and echo, so that single keys
// (Ctrl-X, Esc) reach gsz; Ctrl-C still signals.
class KeyMode {
 public:
  KeyMode() {
    if (!isatty(0) || tcgetattr(0, &saved_) != 0) return;
    termios t = saved_;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    active_ = tcsetattr(0, TCSANOW, &t) == 0;
  }
  ~KeyMode() {
    if (active_) tcsetattr(0, TCSANOW, &saved_);
  }
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// Leaves the last lines readable for a moment: the terminal clears the
// screen as soon as gsz ends. A key ends the wait.
void PauseForTheUser(double seconds) {
  if (!Interactive()) return;
  KeyMode keys;
  std::printf("gsz: back to the terminal in %d seconds, or press a key.",
              static_cast<int>(seconds));
  std::fflush(stdout);
  tcflush(0, TCIFLUSH);
  pollfd fd{0, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(seconds * 1000)) > 0) {
    char key[64];
    [[maybe_unused]] ssize_t n = read(0, key, sizeof key);
  }
  std::printf("\n");
}

int Fail(int status, const std::string& message) {
  std::fprintf(stdout, "gsz: %s\n", message.c_str());
  std::fflush(stdout);
  PauseForTheUser(kFailurePause);
  return status;
}

// The lrzsz program and its options for the command: binary, progress on
// standard error; a receiver restricted to its directory and renaming
// rather than overwriting.
std::vector<std::string> LrzszArguments(const GszCommand& c) {
  switch (c.protocol) {
    case Protocol::kXmodem:
      return c.send ? std::vector<std::string>{"sx", "-b", "-vv"}
                    : std::vector<std::string>{"rx", "-b", "-c", "-vv"};
    case Protocol::kYmodem:
      return c.send ? std::vector<std::string>{"sb", "-b", "-k", "-vv"}
                    : std::vector<std::string>{"rb", "-b", "-R", "-R", "-E", "-vv"};
    default:
      return c.send ? std::vector<std::string>{"sz", "-b", "-vv"}
                    : std::vector<std::string>{"rz", "-b", "-R", "-R", "-E", "-vv"};
  }
}

// The port as lrzsz wants it: raw, at the speed of the command line when it
// is one a serial line has.
int OpenPort(const std::string& device, long speed, std::string& error) {
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = device + ": " + std::strerror(errno);
    return -1;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);  // XON and XOFF are data
    t.c_cflag |= CLOCAL | CREAD;
    struct {
      long bits;
      speed_t code;
    } rates[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},    {9600, B9600},
                 {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& r : rates)
      if (r.bits == speed) cfsetspeed(&t, r.code);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

// The descriptor that the variable names when it is of the kind (S_IFSOCK,
// S_IFIFO); -1 when there is none.
int InheritedDescriptor(const std::string& variable, mode_t kind) {
  const char* value = std::getenv(variable.c_str());
  if (!value || !*value) return -1;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  struct stat st {};
  if (*end || fd < 0 || fd > 65535 || fstat(static_cast<int>(fd), &st) != 0 ||
      (st.st_mode & S_IFMT) != kind)
    return -1;
  // lrzsz gets the line as its standard input and output, not as a stray descriptor.
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

// The line and, when it is the terminal's socket, the pipe it was claimed on.
struct Line {
  int fd = -1;
  int control = -1;
};

// The line: the terminal's socket (COMn_SOCKET) when it offers one, which is
// faster than the pseudo-terminal, claimed on its control pipe; else the
// device that COMn names.
Line OpenLine(const std::string& variable, const std::string& device, long speed,
              std::string& error) {
  Line line;
  int socket = InheritedDescriptor(variable + "_SOCKET", S_IFSOCK);
  int control = InheritedDescriptor(variable + "_SOCKET_CONTROL", S_IFIFO);
  const char claim = 'C';
  if (socket >= 0 && control >= 0 && write(control, &claim, 1) == 1) {
    line.fd = socket;
    line.control = control;
  } else {
    line.fd = OpenPort(device, speed, error);
  }
  return line;
}

// A claimed line goes back to the pseudo-terminal, for whatever the user
// runs next.
void CloseLine(Line& line) {
  close(line.fd);
  const char release = 'R';
  if (line.control >= 0) {
    [[maybe_unused]] ssize_t n = write(line.control, &release, 1);
  }
  line = Line{};
}

// Cancels a transfer that the far side has started: nothing will come.
void CancelFarSide(int fd) {
  std::string abort(10, '\x18');
  abort += std::string(10, '\b');
  [[maybe_unused]] ssize_t n = write(fd, abort.data(), abort.size());
  tcdrain(fd);
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  GszCommand command;
  std::string error;
  if (!ParseCommandLine(words, command, error)) {
    std::fprintf(stdout, "gsz: %s\n%s", error.c_str(), kUsage);
    PauseForTheUser(kFailurePause);
    return kUsageStatus;
  }
  if (!CompanionStart(error)) return Fail(kUsageStatus, error);

  std::string variable = "COM" + std::to_string(command.port);
  const char* device = std::getenv(variable.c_str());
  if (!device || !*device)
    return Fail(kPortStatus, variable + " is not set: the terminal lends its open port there " +
                                 "(to use gsz on its own, set " + variable +
                                 " to a serial device)");
  std::vector<std::string> arguments = LrzszArguments(command);
  if (!OnPath(arguments[0]))
    return Fail(kNoLrzszStatus,
                "lrzsz's " + arguments[0] + " is not installed (Debian: apt-get install lrzsz)");

  char cwd[4096];
  std::string directory = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::map<std::string, long long> sizes;
  if (command.send) {
    std::vector<std::string> problems;
    std::vector<SendFile> files = ResolveSendFiles(command.files, problems);
    for (const std::string& p : problems) std::printf("gsz: %s\n", p.c_str());
    if (command.protocol == Protocol::kXmodem && files.size() > 1) {
      for (size_t i = 1; i < files.size(); ++i)
        std::printf("gsz: XMODEM carries one file: %s is not sent\n", files[i].given.c_str());
      files.resize(1);
    }
    if (files.empty()) {
      std::string openError;
      Line line = OpenLine(variable, device, command.speed, openError);
      if (line.fd >= 0) {
        CancelFarSide(line.fd);
        CloseLine(line);
      }
      return Fail(kNothingToSend, "nothing to send; the far side was told to stop waiting");
    }
    arguments.push_back("--");
    for (const SendFile& f : files) {
      arguments.push_back(f.hostPath);
      size_t slash = f.hostPath.find_last_of('/');
      sizes[f.hostPath.substr(slash + 1)] = f.size;
    }
  } else if (command.protocol == Protocol::kXmodem) {
    std::string leaf;
    if (!ReceiveTarget(command.files[0], directory, leaf, error)) return Fail(kUsageStatus, error);
    arguments.push_back(leaf);
  }

  Line line = OpenLine(variable, device, command.speed, error);
  if (line.fd < 0) return Fail(kPortStatus, error);

  std::printf("gsz: %s %s on %s at %ld bits/s. Ctrl-X or Esc cancels.\n",
              ProtocolName(command.protocol), command.send ? "upload" : "download",
              variable.c_str(), command.speed);
  if (!command.send) std::printf("gsz: files are received into %s\n", directory.c_str());
  std::fflush(stdout);

  std::vector<DirectoryEntry> before = RegularFiles(directory);
  ProgressView view(stdout, command.send, sizes, [&](const std::string& name) -> long long {
    struct stat st {};
    return stat((directory + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  });
  LrzszOutcome outcome;
  double started = MonotonicSeconds();
  {
    KeyMode keys;
    outcome = RunLrzsz({arguments, directory, line.fd, keys.active()}, view);
  }
  CloseLine(line);
  if (!command.send) ClearExecuteBits(directory, before, RegularFiles(directory));
  bool succeeded = outcome.status == 0 && outcome.reason.empty();
  view.Finish(succeeded, MonotonicSeconds());

  long long bytes = 0;
  int complete = 0;
  for (const FileRecord& f : view.Files())
    if (f.outcome == FileRecord::kComplete) bytes += f.done, ++complete;
  std::string summary = std::to_string(complete) + (complete == 1 ? " file " : " files ") +
                        (command.send ? "sent" : "received") + ", " + Thousands(bytes) +
                        " bytes in " + Duration(MonotonicSeconds() - started);
  if (succeeded) {
    std::printf("gsz: transfer complete: %s.\n", summary.c_str());
  } else {
    std::string why = outcome.reason.empty() ? "it failed" : outcome.reason;
    std::printf("gsz: transfer not complete (%s; %s status %d): %s.\n", why.c_str(),
                arguments[0].c_str(), outcome.status, summary.c_str());
  }
  std::fflush(stdout);
  PauseForTheUser(succeeded ? kSuccessPause : kFailurePause);
  return outcome.status;
}
