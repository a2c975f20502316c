// The trace's writer: callers queue their lines under a short lock, and a
// thread of the trace's formats them and appends them to the file.
#include "platform/trace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/shown_text.h"

namespace trace_internal {
std::atomic<bool> on{false};
}  // namespace trace_internal

namespace {
// Bytes of lines that may wait for the writer; a line beyond that is
// dropped (and counted) rather than hold up whoever traces.
constexpr size_t kMostWaiting = 1 << 20;
// Bytes of whole lines in one write at most.
constexpr size_t kLongestWrite = 64 << 10;
// A line's text is cut after this many bytes.
constexpr size_t kLongestText = 2000;

struct Line {
  timespec wall, monotonic;
  std::string text;
};

struct TraceState {
  std::mutex lock;
  std::condition_variable wake;
  // Under the lock: what waits for the writer.
  std::vector<Line> waiting;
  size_t waitingBytes = 0;
  unsigned long long dropped = 0;
  bool running = false, stopping = false;
  // The writer's while it runs.
  std::thread writer;
  int fd = -1;
  std::string path, tag, failure;
  timespec start{};
  pid_t pid = 0;  // the process that started it (a child of fork() has no writer)
  // CLICKDECK_TRACE before the start, put back at the stop.
  bool hadVariable = false;
  std::string variable;
};
TraceState g;

// One line of printable ASCII, cut when long.
std::string Printable(std::string_view text) {
  std::string shown = ShownText(text.substr(0, kLongestText));
  if (text.size() > kLongestText) shown += "...";
  return shown;
}

// "2025-03-14 21:07:03.518 +4.207 clickdeck[8127] " in front of the text.
void Format(const Line& line, std::string& out) {
  std::tm local{};
  localtime_r(&line.wall.tv_sec, &local);
  char stamp[64];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  long long since = (line.monotonic.tv_sec - g.start.tv_sec) * 1000ll +
                    (line.monotonic.tv_nsec - g.start.tv_nsec) / 1000000;
  if (since < 0) since = 0;
  std::snprintf(stamp + n, sizeof stamp - n, ".%03ld +%lld.%03lld ", line.wall.tv_nsec / 1000000,
                since / 1000, since % 1000);
  out += stamp;
  out += g.tag;
  out += ' ';
  out += Printable(line.text);
  out += '\n';
}

// One write of whole lines; a write that fails or is cut short switches
// the trace off.
bool WriteOut(const std::string& bytes) {
  if (bytes.empty() || g.fd < 0) return g.fd >= 0;
  ssize_t n;
  do {
    n = write(g.fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return true;
  g.failure = n < 0 ? std::strerror(errno) : "the file took only part of a write (a full disk?)";
  trace_internal::on.store(false);
  close(g.fd);
  g.fd = -1;
  return false;
}

void WriteLines(const std::vector<Line>& lines, unsigned long long dropped) {
  std::string out;
  if (dropped > 0) {
    Line note{lines.front().wall, lines.front().monotonic,
              "trace: " + std::to_string(dropped) + " lines lost: the file took them too slowly"};
    Format(note, out);
  }
  for (const Line& line : lines) {
    size_t before = out.size();
    Format(line, out);
    if (out.size() > kLongestWrite && before > 0) {
      std::string rest = out.substr(before);
      out.resize(before);
      if (!WriteOut(out)) return;
      out = std::move(rest);
    }
  }
  WriteOut(out);
}

void WriterLoop() {
  // Signals are for the terminal's own threads, as before the trace.
  sigset_t all;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(g.lock);
  for (;;) {
    g.wake.wait(lock, [] { return g.stopping || !g.waiting.empty(); });
    if (g.waiting.empty()) return;
    std::vector<Line> lines;
    lines.swap(g.waiting);
    g.waitingBytes = 0;
    unsigned long long dropped = std::exchange(g.dropped, 0);
    lock.unlock();
    WriteLines(lines, dropped);
    lock.lock();
  }
}

std::string Absolute(const std::string& path) {
  if (path[0] == '/') return path;
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) + "/" + path : path;
}

// The file for appending: created 0600, never through a symbolic link, and
// only a regular file of the user's (a device or a pipe could block the
// writer or take the lines somewhere unexpected).
int OpenTraceFile(const std::string& path, std::string& error) {
  int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
  std::string why;
  struct stat st {};
  if (fd < 0)
    why = errno == ELOOP   ? "it is a symbolic link"
          : errno == ENXIO ? "it is not a regular file"  // a pipe without a reader, a device
                           : std::strerror(errno);
  else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    why = "it is not a regular file";
  else if (st.st_uid != geteuid())
    why = "it belongs to another user";
  if (why.empty()) {
    fcntl(fd, F_SETFL, O_APPEND);
    return fd;
  }
  if (fd >= 0) close(fd);
  error = "the trace cannot be written to " + Printable(path) + ": " + why;
  return -1;
}

const char* OnOff(bool on) {
  return on ? "on" : "off";
}
}  // namespace

void TracePart::AppendTo(std::string& line) const {
  if (kind_ == Kind::kText) {
    line += text_;
    return;
  }
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number_).ptr;
  if (kind_ == Kind::kNegative) line += '-';
  line.append(digits, end);
}

namespace trace_internal {
void Write(std::initializer_list<TracePart> parts) {
  Line line;
  clock_gettime(CLOCK_REALTIME, &line.wall);
  clock_gettime(CLOCK_MONOTONIC, &line.monotonic);
  for (const TracePart& part : parts) part.AppendTo(line.text);
  std::lock_guard<std::mutex> lock(g.lock);
  if (!g.running || g.stopping) return;
  if (g.waitingBytes + line.text.size() > kMostWaiting) {
    ++g.dropped;
    return;
  }
  g.waitingBytes += line.text.size();
  g.waiting.push_back(std::move(line));
  if (g.waiting.size() == 1) g.wake.notify_one();
}
}  // namespace trace_internal

bool TraceStart(const Settings& settings, const std::string& tag, std::string& error) {
  TraceStop();
  if (settings.trace.empty()) return true;
  std::string path = Absolute(settings.trace);
  int fd = OpenTraceFile(path, error);
  if (fd < 0) return false;
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(TraceStop);
    pthread_atfork(nullptr, nullptr, [] { trace_internal::on.store(false); });
  });
  g.fd = fd;
  g.path = path;
  g.pid = getpid();
  g.tag = tag + "[" + std::to_string(g.pid) + "]";
  g.failure.clear();
  clock_gettime(CLOCK_MONOTONIC, &g.start);
  g.running = true;
  g.stopping = false;
  g.writer = std::thread(WriterLoop);
  const char* before = std::getenv("CLICKDECK_TRACE");
  g.hadVariable = before != nullptr;
  g.variable = before ? before : "";
  setenv("CLICKDECK_TRACE", path.c_str(), 1);
  trace_internal::on.store(true);
  std::string ports;
  for (size_t i = 0; i < settings.com.size(); ++i)
    ports += " com" + std::to_string(i + 1) + "=" + settings.com[i];
  Trace("trace: on; settings from ", settings.iniPath.empty() ? "no file" : settings.iniPath, ":",
        ports, " modem.telnet=", OnOff(settings.modemTelnet),
        " modem.pace=", OnOff(settings.modemPace), " modem.listen=", settings.modemListen,
        " zmodem.autostart=", OnOff(settings.zmodemAutostart));
  return true;
}

void TraceStop() {
  Trace("trace: off");
  trace_internal::on.store(false);
  if (g.pid != getpid()) return;
  {
    std::lock_guard<std::mutex> lock(g.lock);
    if (!g.running) return;
    g.stopping = true;
  }
  g.wake.notify_all();
  g.writer.join();
  std::lock_guard<std::mutex> lock(g.lock);
  g.running = false;
  g.waiting.clear();
  g.waitingBytes = 0;
  g.dropped = 0;
  if (g.fd >= 0) close(g.fd);
  g.fd = -1;
  if (!g.failure.empty())
    std::fprintf(stderr, "%s: the trace to %s stopped: %s\n",
                 g.tag.substr(0, g.tag.find('[')).c_str(), Printable(g.path).c_str(),
                 g.failure.c_str());
  g.failure.clear();
  if (g.hadVariable)
    setenv("CLICKDECK_TRACE", g.variable.c_str(), 1);
  else
    unsetenv("CLICKDECK_TRACE");
}
