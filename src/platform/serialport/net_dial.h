// Internal: TCP for the COM backends without ever blocking the serial
// thread: names are resolved on a worker thread, connections are made
// non-blocking, and a listening socket takes incoming calls.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serialport/com_backend.h"

// "host", "host:port", "[v6 address]:port". False for an empty host or a
// port that is not 1..65535.
bool ParseHostPort(const std::string& text, int defaultPort, std::string& host, int& port);

class TcpDialer {
 public:
  enum class State { kIdle, kResolving, kConnecting, kConnected, kRefused, kUnreachable, kNoHost };
  TcpDialer() = default;
  ~TcpDialer();
  TcpDialer(const TcpDialer&) = delete;
  TcpDialer& operator=(const TcpDialer&) = delete;

  void Start(const std::string& host, int port);
  void Cancel();
  State GetState() const { return state_; }
  bool Pending() const { return state_ == State::kResolving || state_ == State::kConnecting; }
  void AddPollFds(PollSet& polls);
  void Step(const PollSet& polls);
  // The connected socket (non-blocking), once; -1 before.
  int TakeSocket();

 private:
  struct Lookup;
  void TryNextAddress();

  State state_ = State::kIdle;
  std::shared_ptr<Lookup> lookup_;
  std::vector<std::vector<uint8_t>> addresses_;  // sockaddr bytes
  size_t next_ = 0;
  bool anyRefused_ = false;
  int fd_ = -1;
  int pollIndex_ = -1;
};

// A non-blocking listening socket on every address, -1 when the port
// cannot be had.
int ListenOnPort(int port);
// The next waiting connection (non-blocking), -1 for none.
int AcceptConnection(int listenFd);
// Sets the usual options on a connected socket.
void PrepareSocket(int fd);
// Whether a connected socket's peer has gone (hang-up, error, end of data
// with nothing left to read).
bool PeerGone(short revents);
