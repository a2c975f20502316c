// Peers on 127.0.0.1 for the serial tests: a listening socket on a free
// port, blocking reads and writes with time limits, and a telnet server or
// client built on libtelnet.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>

namespace net_peer {
// A TCP socket bound (as SO_REUSEADDR lets it) to 127.0.0.1:port, 0 for any
// free port; the address it asked for in `a`. False when the port is taken.
inline bool BindLocal(int fd, int port, sockaddr_in& a) {
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

inline int ListenLocal(int& port, int backlog = 4) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a;
  BindLocal(fd, 0, a);
  listen(fd, backlog);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  port = ntohs(a.sin_port);
  return fd;
}

// A port nobody listens on (for the moment).
inline int ClosedPort() {
  int port = 0;
  close(ListenLocal(port));
  return port;
}

inline int ConnectLocal(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Someone listens on the port: binding it fails. Unlike a probe call, this
// starts nothing on a server that runs a program for each call.
inline bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a;
  bool taken = !BindLocal(fd, port, a) && errno == EADDRINUSE;
  close(fd);
  return taken;
}

inline bool Readable(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

inline int Accept(int listenFd, double seconds) {
  if (!Readable(listenFd, seconds)) return -1;
  return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Whatever arrives within the time (stops early at end of stream or once
// `until` has arrived).
inline std::string ReadFor(int fd, double seconds, const std::string& until = "",
                           bool* closed = nullptr) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (!until.empty() && got.find(until) != std::string::npos) break;
    if (!Readable(fd, 0.01)) continue;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

inline bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A telnet end on a connected socket: Pump decodes what arrived and
// answers negotiation; Send escapes data.
class TelnetEnd {
 public:
  // server: offers ECHO and binary mode at once. binary false: refuses it.
  TelnetEnd(int fd, bool server, bool binary = true) : fd_(fd) {
    static const telnet_telopt_t kOptions[] = {
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DO},
        {-1, 0, 0},
    };
    telnet_ = telnet_init(binary ? kOptions : kOptions + 1, OnEvent, 0, this);
    if (server) {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      if (binary) {
        telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
      }
      Flush();
    }
  }
  ~TelnetEnd() {
    telnet_free(telnet_);
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }
  // Reads for up to `seconds` (less once `until` bytes of data are in).
  void Pump(double seconds, size_t until = SIZE_MAX) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (data.size() < until && std::chrono::steady_clock::now() < end && !closed) {
      if (!Readable(fd_, 0.005)) continue;
      char buffer[65536];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        break;
      }
      raw.append(buffer, static_cast<size_t>(n));
      telnet_recv(telnet_, buffer, static_cast<size_t>(n));
      Flush();
    }
  }
  void Send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 65536) {
      telnet_send(telnet_, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
      Flush();
    }
  }
  void Raw(const std::string& bytes) { WriteAll(fd_, bytes); }

  std::string data;  // decoded data received
  std::string raw;   // the bytes as they came
  bool closed = false;
  bool remoteBinary = false, localBinary = false, remoteSga = false;

 private:
  static void OnEvent(telnet_t*, telnet_event_t* e, void* self) {
    auto* t = static_cast<TelnetEnd*>(self);
    switch (e->type) {
      case TELNET_EV_DATA:
        t->data.append(e->data.buffer, e->data.size);
        break;
      case TELNET_EV_SEND:
        t->out_.append(e->data.buffer, e->data.size);
        break;
      case TELNET_EV_WILL:
        if (e->neg.telopt == TELNET_TELOPT_BINARY) t->remoteBinary = true;
        if (e->neg.telopt == TELNET_TELOPT_SGA) t->remoteSga = true;
        break;
      case TELNET_EV_DO:
        if (e->neg.telopt == TELNET_TELOPT_BINARY) t->localBinary = true;
        break;
      default:
        break;
    }
  }
  void Flush() {
    WriteAll(fd_, out_);
    out_.clear();
  }
  int fd_;
  telnet_t* telnet_;
  std::string out_;
};
}  // namespace net_peer
