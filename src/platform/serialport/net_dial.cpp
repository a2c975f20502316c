/*
 * Makes outgoing TCP connections in steps a poll loop can drive, and opens and accepts incoming
 * ones. Start hands the name to a detached worker; after that the caller repeats AddPollFds, its
 * own poll, then Step, which takes over the addresses found and tries them in turn until one
 * connects or the list runs out. TakeSocket then passes the descriptor to the caller. The worker
 * shares only the Lookup with the dialer, under its mutex.
 */
#include "platform/serialport/net_dial.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// The worker writes the answer here and signals the event descriptor; the
// line thread may have given up on it meanwhile, so both share it.
struct TcpDialer::Lookup {
  std::mutex m;
  bool done = false;
  bool found = false;
  std::vector<std::vector<uint8_t>> addresses;
  int eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Runs when the last holder lets go, so a worker that finishes after Cancel still has an open
  // descriptor to signal.
  ~Lookup() {
    if (eventFd >= 0) close(eventFd);
  }
};

bool ParseHostPort(const std::string& text, int defaultPort, std::string& host, int& port) {
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      portText = text.substr(close + 2);
      if (portText.empty()) return false;
    }
  } else {
    // Only a single colon separates a port: "host:23" splits there, while in "::1" the first and
    // last colon differ and the whole text is the host.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos && text.find(':') == colon) {
      host = text.substr(0, colon);
      portText = text.substr(colon + 1);
      if (portText.empty()) return false;
    } else {
      host = text;  // no port, or a bare IPv6 address
    }
  }
  if (host.empty()) return false;
  port = defaultPort;
  if (!portText.empty()) {
    // Five digits cannot overflow atoi; a value such as 99999 passes here and fails the range
    // check at the end.
    if (portText.size() > 5) return false;
    for (char c : portText)
      if (c < '0' || c > '9') return false;
    port = std::atoi(portText.c_str());
  }
  return port >= 1 && port <= 65535;
}

TcpDialer::~TcpDialer() {
  Cancel();
}

void TcpDialer::Cancel() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Gives up only our share: the worker runs on, and its late answer goes into a Lookup that
  // nobody reads.
  lookup_.reset();
  addresses_.clear();
  state_ = State::kIdle;
}

void TcpDialer::Start(const std::string& host, int port) {
  Cancel();
  state_ = State::kResolving;
  anyRefused_ = false;
  lookup_ = std::make_shared<Lookup>();
  // The thread captures copies and never `this`, so the dialer may be destroyed while getaddrinfo
  // still blocks.
  std::thread([lookup = lookup_, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    std::vector<std::vector<uint8_t>> found;
    for (addrinfo* a = rc == 0 ? list : nullptr; a; a = a->ai_next) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
      found.emplace_back(bytes, bytes + a->ai_addrlen);
    }
    if (list) freeaddrinfo(list);
    std::lock_guard<std::mutex> lock(lookup->m);
    lookup->found = !found.empty();
    lookup->addresses = std::move(found);
    lookup->done = true;
    uint64_t one = 1;
    ssize_t ignored = write(lookup->eventFd, &one, sizeof one);
    (void)ignored;
  }).detach();
}

void TcpDialer::AddPollFds(PollSet& polls) {
  pollIndex_ = -1;
  if (state_ == State::kResolving && lookup_)
    pollIndex_ = polls.Add(lookup_->eventFd, POLLIN);
  else if (state_ == State::kConnecting)
    pollIndex_ = polls.Add(fd_, POLLOUT);
}

// next_ moves on before the attempt, so no address is tried twice. Once the list is used up, one
// refusal among other failures is enough for kRefused.
void TcpDialer::TryNextAddress() {
  while (next_ < addresses_.size()) {
    const auto& address = addresses_[next_++];
    const sockaddr* sa = reinterpret_cast<const sockaddr*>(address.data());
    fd_ = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) continue;
    // An immediate success also goes through kConnecting; the socket polls writable and Step
    // finishes it the same way.
    if (connect(fd_, sa, static_cast<socklen_t>(address.size())) == 0 || errno == EINPROGRESS) {
      state_ = State::kConnecting;
      return;
    }
    if (errno == ECONNREFUSED) anyRefused_ = true;
    close(fd_);
    fd_ = -1;
  }
  state_ = anyRefused_ ? State::kRefused : State::kUnreachable;
}

void TcpDialer::Step(const PollSet& polls) {
  if (state_ == State::kResolving) {
    std::lock_guard<std::mutex> lock(lookup_->m);
    if (!lookup_->done) return;
    if (!lookup_->found) {
      state_ = State::kNoHost;
      return;
    }
    addresses_ = std::move(lookup_->addresses);
    next_ = 0;
  } else if (state_ == State::kConnecting) {
    // SO_ERROR is also 0 while a connect is still under way, so without an event it would pass for
    // success.
    if (!polls.Revents(pollIndex_)) return;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) {
      PrepareSocket(fd_);
      state_ = State::kConnected;
      return;
    }
    if (error == EINPROGRESS) return;
    if (error == ECONNREFUSED) anyRefused_ = true;
    close(fd_);
    fd_ = -1;
  } else {
    return;
  }
  // Reached with a fresh address list or after a failed connect. The lock's scope has ended, so
  // the mutex is not destroyed while held.
  lookup_.reset();
  TryNextAddress();
}

// Ownership moves to the caller: with fd_ at -1, neither Cancel nor the destructor closes the
// socket.
int TcpDialer::TakeSocket() {
  if (state_ != State::kConnected) return -1;
  int fd = fd_;
  fd_ = -1;
  state_ = State::kIdle;
  return fd;
}

void PrepareSocket(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int ListenOnPort(int port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1, zero = 0;
  if (fd >= 0) {
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // With V6ONLY off, this one socket takes IPv4 callers too.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0) return fd;
    close(fd);
  }
  // Plain IPv4 is the fallback when the IPv6 socket cannot be created, bound or listened on.
  fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0) return fd;
  close(fd);
  return -1;
}

int AcceptConnection(int listenFd) {
  int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) PrepareSocket(fd);
  return fd;
}

// poll reports POLLHUP and POLLERR unasked, but POLLRDHUP only if the caller requested it.
bool PeerGone(short revents) {
  return revents & (POLLHUP | POLLERR | POLLRDHUP);
}
