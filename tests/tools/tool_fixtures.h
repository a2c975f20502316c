// Helpers for the companion-program tests: temporary directories, files,
// child processes with captured output, the demo board as a process, and a
// telnet caller.
#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "telnet_connection.h"

// A fresh directory under the system's temp area, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> DirectoryNames(const std::string& path);  // sorted, dot-files too
// Bytes that a transfer must carry unchanged: every value, IAC runs, then
// pseudo-random bytes up to size.
std::string BinaryPattern(size_t size, unsigned seed);

// Runs argv with extra environment entries ("NAME=value"; "NAME=" removes),
// in directory (empty: here), and answers its exit status with its output.
struct ProgramRun {
  int status = -1;
  std::string output;  // standard output and error together
};
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env = {}, const std::string& directory = "");

// The demo board running as its own process.
class BoardProcess {
 public:
  explicit BoardProcess(const std::vector<std::string>& options);
  ~BoardProcess();
  int port() const { return port_; }
  // With --ssh-port: the SSH door's port and the host key it said.
  int sshPort() const { return sshPort_; }
  const std::string& sshKey() const { return sshKey_; }
  pid_t pid() const { return pid_; }
  // The board's child processes (transfer programs) now.
  std::vector<pid_t> Children() const;
  // Stops the board and answers what it logged.
  std::string Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0, sshPort_ = 0;
  std::string sshKey_;
  std::unique_ptr<TempDir> logDir_;
};

int ConnectLocal(int port);  // -1 when nobody listens
bool WaitFor(const std::function<bool()>& condition, int millis);

// A caller that speaks telnet and agrees to binary mode, SGA and the
// board's echo.
class TelnetCaller {
 public:
  explicit TelnetCaller(int port);
  TelnetConnection& link() { return *link_; }
  void Type(const std::string& keys);
  // Reads until text has arrived (within millis); answers everything up to
  // and including it and leaves the rest in the input. Empty when it did not come.
  std::string ReadUntil(const std::string& text, int millis = 10000);
  // Everything that arrives within millis.
  std::string ReadFor(int millis);
  void HangUp() { link_.reset(); }

 private:
  std::unique_ptr<TelnetConnection> link_;
};
