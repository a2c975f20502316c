/*
 * Moves bytes through the master of a pseudo-terminal without blocking, and ends the program by
 * closing that master. Once HangUp has set master_ to -1, Read adds nothing and Write discards its
 * input; the slave stays open until destruction.
 */
#include "platform/window/program_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

std::unique_ptr<ProgramTty> ProgramTty::Open(int rows, int columns) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return nullptr;
  // A master inherited across exec would keep the terminal open after HangUp closes this one.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Lets the loops in Read and Write end instead of blocking the caller.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ProgramTty>(new ProgramTty(master, slave));
}

ProgramTty::~ProgramTty() {
  // No grace: closes the master without waiting or killing.
  HangUp(0);
  if (slave_ >= 0) close(slave_);
}

void ProgramTty::Read(std::string& to, size_t limit) {
  if (master_ < 0) return;
  char buffer[16384];
  ssize_t n;
  for (size_t got = 0; got < limit && (n = read(master_, buffer, sizeof buffer)) > 0;
       got += static_cast<size_t>(n))
    to.append(buffer, static_cast<size_t>(n));
}

void ProgramTty::Write(std::string& from) {
  if (master_ < 0) {
    from.clear();
    return;
  }
  while (!from.empty()) {
    ssize_t n = write(master_, from.data(), from.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // full: the rest when the program has read
    from.erase(0, static_cast<size_t>(n));
  }
}

void ProgramTty::HangUp(int graceMillis) {
  if (master_ < 0) return;
  // The session and its foreground job, known before the hang-up ends them
  // (the master answers for the terminal of another session).
  pid_t session = tcgetsid(master_), foreground = tcgetpgrp(master_);
  close(master_);
  master_ = -1;
  if (graceMillis <= 0 || session <= 0) return;
  // Signal 0 only probes the session's leader; 2000 ms allows up to 200 looks.
  for (int waited = 0; waited < graceMillis && kill(session, 0) == 0; waited += 10) usleep(10000);
  // A shell's foreground job can have its own process group, so both groups are killed.
  for (pid_t group : {session, foreground})
    if (group > 0) kill(-group, SIGKILL);
}
