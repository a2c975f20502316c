// gsz: the terminal's transfer program. It takes the command lines the
// terminal writes (see command_line.h), runs Debian's lrzsz on the COM port
// that the terminal lends it in the variable COMn (on the socket COMn_SOCKET
// when the terminal offers one), and shows the transfer on the user's
// terminal. A receive runs lrzsz in a private folder of its own and then
// moves what arrived into the current directory (staging.h): never outside
// it, never over an entry that is there, never as a program. The exit
// status is lrzsz's.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "files.h"
#include "lrzsz_run.h"
#include "platform/companion.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "progress_view.h"
#include "staging.h"

namespace {
constexpr int kUsageStatus = 2, kPortStatus = 3, kNoLrzszStatus = 4, kNothingToSend = 1;
// How long the last screen stays when the user's terminal shows it.
constexpr double kSuccessPause = 2, kFailurePause = 10;
// After a failure the line is read until it has been quiet this long, or
// for the longest time at most.
constexpr double kQuietLine = 0.5, kLongestDrain = 4;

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
// screen as soon as gsz ends. A key ends the wait. Meanwhile what arrives
// on the line (drainFd, -1 for none) is read and dropped until the line has
// been quiet for a moment, so that the rest of a stopped transfer is not
// drawn on the terminal's screen afterwards.
void PauseForTheUser(double seconds, int drainFd = -1) {
  bool interactive = Interactive();
  if (!interactive && drainFd < 0) return;
  std::optional<KeyMode> keys;
  if (interactive) {
    keys.emplace();
    std::printf("gsz: back to the terminal in %d seconds, or press a key.",
                static_cast<int>(seconds));
    std::fflush(stdout);
    tcflush(0, TCIFLUSH);
  }
  double start = MonotonicSeconds(), lastByte = start;
  bool waiting = interactive, draining = drainFd >= 0;
  for (;;) {
    double now = MonotonicSeconds();
    if (now - start >= seconds) waiting = false;
    if (now - lastByte >= kQuietLine || now - start >= kLongestDrain) draining = false;
    if (!waiting && !draining) break;
    double until =
        std::min(waiting ? start + seconds : now + kLongestDrain,
                 draining ? std::min(lastByte + kQuietLine, start + kLongestDrain) : now + seconds);
    pollfd fds[2] = {{waiting ? 0 : -1, POLLIN, 0}, {draining ? drainFd : -1, POLLIN, 0}};
    poll(fds, 2, static_cast<int>((until - now) * 1000) + 1);
    char bytes[4096];
    if (fds[0].revents) {
      [[maybe_unused]] ssize_t n = read(0, bytes, sizeof bytes);
      waiting = false;
    }
    if (fds[1].revents) {
      ssize_t n = read(drainFd, bytes, sizeof bytes);
      if (n > 0)
        lastByte = MonotonicSeconds();
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        draining = false;
    }
  }
  if (interactive) std::printf("\n");
}

// Free bytes on the file system of the path.
long long FreeBytes(const std::string& path) {
  struct statvfs fs {};
  if (statvfs(path.c_str(), &fs) != 0) return -1;
  return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

// lrzsz aborts without a word when a write fails: a
// receive that got as far as the room there was, or as the file size
// limit, ran out of it. freeAtStart: the room before the transfer.
std::string OutOfRoom(const ProgressView& view, long long freeAtStart) {
  // What lrzsz may hold unwritten when a write fails.
  constexpr long long kBuffered = 1 << 20;
  long long completed = 0;
  for (const FileRecord& f : view.Files()) {
    if (f.outcome == FileRecord::kComplete) {
      completed += f.done;
      continue;
    }
    if (f.outcome != FileRecord::kIncomplete) continue;
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        f.done + kBuffered >= static_cast<long long>(limit.rlim_cur))
      return "the file reached the file size limit of " +
             Thousands(static_cast<long long>(limit.rlim_cur)) + " bytes";
    if (freeAtStart >= 0 && f.done + kBuffered >= freeAtStart - completed)
      return "the disk is full";
  }
  return "";
}

struct Cause {
  const char* said;
  const char* reason;
};

// Why lrzsz gave up, from what it said; "" when it named no cause.
std::string ReasonSaid(const ProgressView& view, const std::vector<Cause>& causes) {
  for (const std::string& message : view.Messages())
    for (const Cause& c : causes)
      if (message.find(c.said) != std::string::npos) return c.reason;
  return "";
}

// Why the transfer failed: gsz's own reason (the user cancelled, the
// carrier went), then what lrzsz said, then what it left unsaid.
std::string FailureReason(const LrzszOutcome& outcome, const ProgressView& view, bool receiving,
                          long long freeAtStart) {
  if (!outcome.reason.empty()) return outcome.reason;
  std::string why = ReasonSaid(
      view, {{"Security Violation", "the sender named a file outside the download folder: refused"},
             {"No space left on device", "the disk is full"},
             {"Disk quota exceeded", "the disk quota is used up"},
             {"File too large", "the file outgrew the file size limit"},
             {"ZCAN", "the far side cancelled"}});
  if (why.empty() && receiving) why = OutOfRoom(view, freeAtStart);
  // rz drops the file it was receiving after a cancel, and as well when it
  // gives up on a line that went dead before gsz saw the carrier go.
  if (why.empty() && outcome.carrierLost) why = "the carrier was lost";
  if (why.empty()) why = ReasonSaid(view, {{" removed.", "the far side cancelled"}});
  return why.empty() ? "it failed" : why;
}

// Where a received file went.
void ShowPlaced(const Staging::Placed& p) {
  std::string name = Printable(p.received);
  if (p.savedAs.empty())
    std::printf("gsz: %s could not be saved in the download folder and is gone\n", name.c_str());
  else if (p.partial)
    std::printf("gsz: the %s bytes that arrived of %s are kept as %s\n", Thousands(p.size).c_str(),
                name.c_str(), p.savedAs.c_str());
  else if (p.savedAs != p.received)
    std::printf("gsz: %s is saved as %s\n", name.c_str(), p.savedAs.c_str());
}

// The words as one line, for the trace.
std::string JoinedWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// What became of a file, for the trace: "MEGA.BIN complete, 1048576 of 1048576 bytes".
void TraceFile(const FileRecord& f) {
  if (!TraceOn()) return;
  const char* outcomes[] = {"running", "complete", "skipped", "incomplete"};
  Trace("file ", f.name, " ", outcomes[f.outcome], ", ", f.done, f.total >= 0 ? " of " : "",
        f.total >= 0 ? std::to_string(f.total) : "", " bytes", f.note.empty() ? "" : ": ", f.note);
}

// Where a received file went, for the trace.
void TracePlaced(const Staging::Placed& p) {
  if (p.savedAs.empty())
    Trace(p.received, ": not saved, gone");
  else
    Trace(p.received, " saved as ", p.savedAs, p.partial ? " (partial)" : "", ", ", p.size,
          " bytes");
}

int Fail(int status, const std::string& message) {
  Trace("fails: ", message, "; exit status ", status);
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
    Trace("the line: the terminal's socket ", variable, "_SOCKET");
    line.fd = socket;
    line.control = control;
  } else {
    line.fd = OpenPort(device, speed, error);
    if (line.fd >= 0) Trace("the line: ", device);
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

// Cancels a transfer that the far side has started: nothing will come. A
// line that has hung up takes nothing (and raises no SIGPIPE).
void CancelFarSide(int fd) {
  Trace("the far side is told to stop (10 CAN)");
  std::string abort(10, '\x18');
  abort += std::string(10, '\b');
  if (send(fd, abort.data(), abort.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == ENOTSOCK) {
    [[maybe_unused]] ssize_t n = write(fd, abort.data(), abort.size());
    tcdrain(fd);
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string startError;
  bool started = CompanionStart(startError);
  // A trace that cannot be written leaves the transfer alone.
  std::string traceError;
  if (started) TraceStart(PlatformSettings(), "gsz", traceError);
  if (TraceOn()) Trace("got: ", JoinedWords(words));
  GszCommand command;
  std::string error;
  if (!ParseCommandLine(words, command, error)) {
    Trace("fails: ", error, "; exit status ", kUsageStatus);
    std::fprintf(stdout, "gsz: %s\n%s", error.c_str(), kUsage);
    PauseForTheUser(kFailurePause);
    return kUsageStatus;
  }
  if (!started) return Fail(kUsageStatus, startError);
  mode_t fileMode = UsualFileMode();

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
  std::string leaf;  // XMODEM's one name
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
    if (!ReceiveTarget(command.files[0], directory, leaf, error)) return Fail(kUsageStatus, error);
  }
  // A receive writes into a private folder of its own first.
  Staging staging;
  if (!command.send && !staging.Open(directory, error)) return Fail(kUsageStatus, error);
  if (!leaf.empty()) arguments.push_back(SafeFileName(leaf));

  Line line = OpenLine(variable, device, command.speed, error);
  if (line.fd < 0) return Fail(kPortStatus, error);

  std::printf("gsz: %s %s on %s at %ld bits/s. Ctrl-X or Esc cancels.\n",
              ProtocolName(command.protocol), command.send ? "upload" : "download",
              variable.c_str(), command.speed);
  if (!command.send) std::printf("gsz: files are received into %s\n", directory.c_str());
  std::fflush(stdout);

  std::string runIn = command.send ? directory : staging.ReceivePath();
  ProgressView view(stdout, command.send, sizes, [&](const std::string& name) -> long long {
    if (!command.send) staging.Hold(name);
    struct stat st {};
    return lstat((runIn + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
  });
  long long freeAtStart = FreeBytes(runIn);
  LrzszOutcome outcome;
  if (TraceOn()) Trace("runs ", JoinedWords(arguments), " in ", runIn);
  double startedAt = MonotonicSeconds();
  {
    KeyMode keys;
    LrzszRun run;
    run.argv = arguments;
    run.directory = runIn;
    run.port = line.fd;
    run.keys = keys.active();
    if (!command.send) {
      run.watch = staging.WatchFd();
      run.onWatch = [&] { staging.HoldNewFiles(); };
    }
    outcome = RunLrzsz(run, view);
  }
  Trace(arguments[0], " ended with status ", outcome.status,
        outcome.reason.empty() ? "" : ", stopped: ", outcome.reason);
  bool succeeded = outcome.status == 0 && outcome.reason.empty();
  view.Finish(succeeded, MonotonicSeconds());
  for (const FileRecord& f : view.Files()) TraceFile(f);
  if (!command.send) {
    std::set<std::string> complete;
    for (const FileRecord& f : view.Files())
      if (f.outcome == FileRecord::kComplete) complete.insert(f.name);
    auto isComplete = [&](const std::string& name) { return succeeded || complete.count(name); };
    for (const Staging::Placed& p : staging.Place(isComplete, fileMode)) {
      ShowPlaced(p);
      TracePlaced(p);
    }
  }

  long long bytes = 0;
  int done = 0;
  for (const FileRecord& f : view.Files())
    if (f.outcome == FileRecord::kComplete) bytes += f.done, ++done;
  std::string summary = std::to_string(done) + (done == 1 ? " file " : " files ") +
                        (command.send ? "sent" : "received") + ", " + Thousands(bytes) +
                        " bytes in " + Duration(MonotonicSeconds() - startedAt);
  if (succeeded) {
    Trace("transfer complete: ", summary);
    std::printf("gsz: transfer complete: %s.\n", summary.c_str());
  } else {
    std::string why = FailureReason(outcome, view, !command.send, freeAtStart);
    Trace("transfer not complete (", why, "): ", summary);
    std::printf("gsz: transfer not complete (%s; %s status %d): %s.\n", why.c_str(),
                arguments[0].c_str(), outcome.status, summary.c_str());
  }
  std::fflush(stdout);
  // A sender that gsz stopped the receiver of is told to stop too (lrzsz
  // tells it itself when it gives up); what the far side still sends after
  // a failure is no screen for the terminal: it is read and dropped while
  // the last lines show.
  if (outcome.reason == "cancelled" || outcome.reason == "stopped") CancelFarSide(line.fd);
  PauseForTheUser(succeeded ? kSuccessPause : kFailurePause, succeeded ? -1 : line.fd);
  CloseLine(line);
  Trace("exit status ", outcome.status);
  return outcome.status;
}
