/*
 * Runs a program in a pseudo-terminal and matches its output while a reader thread drains it, so
 * that a full terminal does not hold the program up. Start forks the child, then starts the
 * reader. The reader and WaitFor share the tail and the target under the mutex, and found_ carries
 * the answer back. Stop ends the child, joins the reader and only then closes the descriptor it
 * reads.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool PtySession::Start(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& environment, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given, so each entry needs a copy that stays allocated.
    for (const std::string& entry : environment) putenv(strdup(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

PtySession::~PtySession() {
  Stop();
}

void PtySession::ReadLoop() {
  char buffer[65536];
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    // The 100 ms limit lets a silent program's reader still notice stop_.
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytesRead_ += n;
    std::lock_guard<std::mutex> lock(mutex_);
    tail_.append(buffer, static_cast<size_t>(n));
    if (!target_.empty() && tail_.find(target_) != std::string::npos) found_ = true;
    // Trimmed only after the search; the 4096 bytes kept let a text split between two reads still
    // match.
    if (tail_.size() > 1 << 16) tail_.erase(0, tail_.size() - 4096);
  }
}

void PtySession::Type(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool PtySession::WaitFor(const std::string& text, double seconds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Text that came before the call counts too; checking and setting the target under one lock
    // leaves no gap for the reader to append in.
    found_ = tail_.find(text) != std::string::npos;
    target_ = text;
  }
  auto start = std::chrono::steady_clock::now();
  while (!found_ && SecondsSince(start) < seconds) usleep(200);
  std::lock_guard<std::mutex> lock(mutex_);
  bool found = found_;
  target_.clear();
  tail_.clear();
  return found;
}

void PtySession::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
  master_ = -1;
}
