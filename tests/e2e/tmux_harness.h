// End-to-end tests against a real terminal: tmux, with a server of its own
// per session (so tests run in parallel), one window of a given size and a
// plain shell in it (or a command of the test's).
//
//   TmuxSession tmux;                        // 80x50, /bin/sh
//   tmux.Type("./program; echo status=$?");  // a line typed into the shell
//   tmux.WaitForText("status=0");
//   tmux.SendKeys({"Up", "F1", "C-End"});    // tmux key names
//   tmux.MousePress(10, 5);                  // SGR report, 0-based cell
//   auto screen = ParseCapture(tmux.Capture());  // glyphs and colours
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Runs a program (looked up on PATH) with standard input from /dev/null and
// answers what it wrote on standard output; *status gets its exit status. A
// program still running after the time-out is killed (status 124, a note on
// standard error), so a stuck client fails the test that waited for it
// instead of hanging it.
inline std::string Run(const std::vector<std::string>& argv, int* status = nullptr,
                       int timeoutMillis = 240000) {
  // Everything the child needs is built before the fork: the child of a
  // process with threads must not allocate (an allocator lock that another
  // thread held at the fork stays taken in the child; ASan's does).
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // A test started inside tmux still gets a server of its own, and one
    // started on a desktop still draws in the terminal.
    bool dropped = false;
    for (std::string_view name : {"TMUX=", "TMUX_PANE=", "LC_ALL=", "DISPLAY=", "WAYLAND_DISPLAY="})
      dropped = dropped || entry.substr(0, name.size()) == name;
    if (!dropped) envp.push_back(*e);
  }
  static char locale[] = "LC_ALL=C.UTF-8";
  envp.push_back(locale);
  envp.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, 0);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    if (status) *status = 127;
    return "";
  }
  std::string text;
  char buffer[8192];
  bool killed = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      kill(pid, SIGKILL);
      killed = true;
      std::string line;
      for (const std::string& a : argv) line += " " + a;
      std::fprintf(stderr, "e2e: killed after %d ms without an end:%s\n", timeoutMillis,
                   line.c_str());
      break;
    }
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status) *status = killed ? 124 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return text;
}

// Polls until pred() holds; false after the time-out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMillis = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last `count` lines of a file (a trace, a log), as one text.
inline std::string Tail(const std::string& path, size_t count) {
  std::vector<std::string> lines = ReadLines(path);
  std::string tail;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    tail += lines[i] + "\n";
  return tail;
}

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/clickdeck-e2e-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text, bool executable = false) const {
    std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
    std::ofstream(*this / name, std::ios::binary) << text;
    if (executable)
      std::filesystem::permissions(*this / name, std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  }

 private:
  std::string path_;
};

// A tmux server of its own: its socket lies in a fresh folder, and the end
// stops the server and removes the folder (tmux leaves a dead socket behind
// when its server ends).
class TmuxServer {
 public:
  // A tmux command answers in milliseconds; one that takes this long is stuck.
  static constexpr int kTmuxMillis = 30000;

  TmuxServer() : socket_(folder_ / "tmux") {}
  ~TmuxServer() { Run({"tmux", "-S", socket_, "kill-server"}, nullptr, kTmuxMillis); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Runs a tmux command on this server; answers its output.
  std::string Tmux(std::vector<std::string> args, int* status = nullptr) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return Run(args, status, kTmuxMillis);
  }

 private:
  TempDir folder_;
  std::string socket_;
};

// Quotes a word for the shell in the pane.
inline std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct SessionOptions {
  int columns = 80, rows = 50;
  std::string term = "tmux-256color";    // TERM inside the pane
  std::vector<std::string> environment;  // "NAME=value" for the pane
  std::string command = "/bin/sh";       // what runs in the pane (a shell line)
};

class TmuxSession {
 public:
  static constexpr int kTmuxMillis = TmuxServer::kTmuxMillis;

  // Starts the server with the window; started() tells whether it came up.
  explicit TmuxSession(const SessionOptions& options = {}) {
    std::vector<std::string> args = {"-f",
                                     "/dev/null",
                                     "start-server",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "default-terminal",
                                     options.term,
                                     ";",
                                     "set-option",
                                     "-g",
                                     "history-limit",
                                     "0",
                                     ";",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     "e2e",
                                     "-x",
                                     std::to_string(options.columns),
                                     "-y",
                                     std::to_string(options.rows),
                                     "-e",
                                     "PS1=$ ",
                                     "-e",
                                     "ENV=",
                                     "-e",
                                     "LC_ALL=C.UTF-8"};
    for (const std::string& e : options.environment) {
      args.push_back("-e");
      args.push_back(e);
    }
    args.push_back(options.command);
    int status = 0;
    Tmux(args, &status);
    started_ = status == 0;
    // The shell's prompt ("$ ", or "# " for root).
    if (started_ && options.command == "/bin/sh")
      WaitUntil([&] { return Capture(false).find_first_not_of(" \n") != std::string::npos; });
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Runs a tmux command on this server; answers its output.
  std::string Tmux(std::vector<std::string> args, int* status = nullptr) const {
    return server_.Tmux(std::move(args), status);
  }

  // Types a line into the shell and presses Enter.
  void Type(const std::string& line) const {
    Tmux({"send-keys", "-t", "e2e", "-l", line});
    Tmux({"send-keys", "-t", "e2e", "Enter"});
  }
  // Keys by tmux name: "Up", "F1", "Escape", "BTab", "C-End", "C-PPage", "a".
  void SendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  // Text as typed, UTF-8 (for letters such as "é").
  void SendText(const std::string& text) const { Tmux({"send-keys", "-t", "e2e", "-l", text}); }
  // Raw bytes as the terminal would send them.
  void SendBytes(const std::string& bytes) const {
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    char hex[3];
    for (unsigned char c : bytes) {
      std::snprintf(hex, sizeof hex, "%02x", c);
      args.push_back(hex);
    }
    Tmux(args);
  }

  // SGR mouse reports (any-motion mode) at a 0-based cell. Buttons as the
  // terminal numbers them: 0 left, 1 middle, 2 right.
  void MouseReport(int code, int column, int row, bool release = false) const {
    SendBytes("\x1b[<" + std::to_string(code) + ";" + std::to_string(column + 1) + ";" +
              std::to_string(row + 1) + (release ? "m" : "M"));
  }
  void MousePress(int column, int row, int button = 0) const { MouseReport(button, column, row); }
  void MouseRelease(int column, int row, int button = 0) const {
    MouseReport(button, column, row, true);
  }
  void MouseDrag(int column, int row, int button = 0) const {
    MouseReport(32 + button, column, row);
  }
  void MouseMove(int column, int row) const { MouseReport(35, column, row); }
  void Click(int column, int row, int button = 0) const {
    MousePress(column, row, button);
    MouseRelease(column, row, button);
  }

  // The visible screen; with colours, as SGR sequences (see ParseCapture).
  std::string Capture(bool colours = true) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", "e2e"};
    if (colours) args.push_back("-e");
    return Tmux(args);
  }
  bool ScreenHas(const std::string& text) const {
    return Capture(false).find(text) != std::string::npos;
  }
  bool WaitForText(const std::string& text, int timeoutMillis = 20000) const {
    return WaitUntil([&] { return ScreenHas(text); }, timeoutMillis);
  }
  // The "status=N" the pane's shell printed after the program ended; -1
  // while it runs.
  int ShownExitStatus() const {
    std::smatch m;
    std::string screen = Capture(false);
    static const std::regex status("status=([0-9]+)");
    return std::regex_search(screen, m, status) ? std::stoi(m[1]) : -1;
  }
  int WaitForExitStatus(int timeoutMillis) const {
    WaitUntil([&] { return ShownExitStatus() >= 0; }, timeoutMillis);
    return ShownExitStatus();
  }
  // A tmux format of the pane: "#{alternate_on}", "#{mouse_any_flag}",
  // "#{cursor_flag}", "#{pane_tty}"...
  std::string Format(const std::string& format) const {
    std::string s = Tmux({"display-message", "-p", "-t", "e2e", format});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // `stty -a` of the pane's terminal, read from outside.
  std::string Stty() const { return Run({"stty", "-a", "-F", Format("#{pane_tty}")}); }
  void Resize(int columns, int rows) const {
    Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

 private:
  TmuxServer server_;
  bool started_ = false;
};

// Whether `stty -a` output lists a flag ("icanon", or "-icanon" for off).
inline bool SttyHas(const std::string& stty, const std::string& flag) {
  std::istringstream in(stty);
  for (std::string word; in >> word;)
    if (word == flag) return true;
  return false;
}
// The tty flags of a cooked terminal, and of a raw one.
inline bool IsCooked(const std::string& stty) {
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"})
    if (!SttyHas(stty, flag)) return false;
  return true;
}
inline bool IsRaw(const std::string& stty) {
  for (const char* flag : {"-icanon", "-echo", "-isig", "-icrnl", "-opost", "-ixon"})
    if (!SttyHas(stty, flag)) return false;
  return true;
}

// One cell of a captured screen. Colours as text: "" the terminal's default,
// "rgb:aa0000" 24-bit, "256:19" a palette index, "ansi:9" one of the 16.
struct Cell {
  std::string glyph;
  std::string fg, bg;
  bool bold = false, underline = false, blink = false, reverse = false;
};
using Screen = std::vector<std::vector<Cell>>;

namespace internal {
inline void ApplySgr(const std::vector<int>& p, Cell& pen) {
  char rgb[16];
  for (size_t i = 0; i < p.size(); ++i) {
    int n = p[i];
    if (n == 0) {
      pen = Cell{};
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 4) {
      pen.underline = true;
    } else if (n == 5) {
      pen.blink = true;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 24) {
      pen.underline = false;
    } else if (n == 25) {
      pen.blink = false;
    } else if (n == 27) {
      pen.reverse = false;
    } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
      std::string& target = n == 38 ? pen.fg : pen.bg;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        target = "256:" + std::to_string(p[i + 2]);
        i += 2;
      } else if (p[i + 1] == 2 && i + 4 < p.size()) {
        std::snprintf(rgb, sizeof rgb, "rgb:%02x%02x%02x", p[i + 2] & 255, p[i + 3] & 255,
                      p[i + 4] & 255);
        target = rgb;
        i += 4;
      }
    } else if (n >= 30 && n <= 37) {
      pen.fg = "ansi:" + std::to_string(n - 30);
    } else if (n >= 90 && n <= 97) {
      pen.fg = "ansi:" + std::to_string(n - 90 + 8);
    } else if (n >= 40 && n <= 47) {
      pen.bg = "ansi:" + std::to_string(n - 40);
    } else if (n >= 100 && n <= 107) {
      pen.bg = "ansi:" + std::to_string(n - 100 + 8);
    } else if (n == 39) {
      pen.fg.clear();
    } else if (n == 49) {
      pen.bg.clear();
    }
  }
}
}  // namespace internal

// Splits `capture-pane -e -p` output into rows of cells (every glyph one
// cell wide).
inline Screen ParseCapture(const std::string& text) {
  Screen screen(1);
  Cell pen;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c == '\n') {
      screen.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        std::string body = text.substr(i + 2, end - i - 2);
        std::istringstream in(body);
        for (std::string part; std::getline(in, part, ';');)
          params.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        if (params.empty()) params.push_back(0);
        internal::ApplySgr(params, pen);
      }
      i = end + 1;
    } else {
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      Cell cell = pen;
      cell.glyph = text.substr(i, length);
      screen.back().push_back(cell);
      i += length;
    }
  }
  if (screen.back().empty()) screen.pop_back();
  return screen;
}

}  // namespace e2e
