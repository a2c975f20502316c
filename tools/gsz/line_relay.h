// Moves the bytes between the port and lrzsz, which runs on a socket pair:
// lrzsz then leaves the port's settings alone (no XON/XOFF of its own on a
// line that carries them as data), and a port that hangs up ends lrzsz's
// input at once.
#pragma once
#include <poll.h>

#include <string>
#include <vector>

class LineRelay {
 public:
  // Both descriptors are made non-blocking; neither is closed here.
  LineRelay(int port, int program);
  // The descriptors for the next wait, appended to fds.
  void AddPollFds(std::vector<pollfd>& fds) const;
  // Moves what the wait found ready; first: where AddPollFds began.
  void Step(const std::vector<pollfd>& fds, size_t first);
  // The port has hung up (its far side went, or it reports an error).
  bool PortHungUp() const { return portGone_; }
  // lrzsz has closed its end, and what it wrote has gone to the port.
  bool Done() const { return programGone_ && (toPort_.empty() || portGone_); }
  bool ProgramClosed() const { return programGone_; }
  long long FromPort() const { return fromPort_; }

 private:
  void ReadInto(int fd, std::string& buffer, bool& gone, long long* count);
  void WriteFrom(int fd, std::string& buffer, bool& gone);

  int port_, program_;
  std::string toProgram_, toPort_;
  bool portGone_ = false, programGone_ = false, inputEnded_ = false;
  long long fromPort_ = 0;
};
