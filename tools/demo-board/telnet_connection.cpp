/*
 * Bytes for the peer gather in output_ and bytes from it in input_, with libtelnet in between
 * unless the line is plain. Send and Negotiate hand their work to libtelnet, which calls OnEvent
 * with the encoded bytes; nothing reaches the socket until a flush. Pump flushes, waits for data,
 * passes it through Receive and flushes again.
 */
#include "telnet_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

TelnetConnection::TelnetConnection(int socket, const telnet_telopt_t* options, bool plain)
    : socket_(socket), plain_(plain), telnet_(telnet_init(options, OnEvent, 0, this)) {
  // FlushSome and the read loop in Pump run until the call reports EAGAIN; a blocking socket would
  // stall them there.
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  if (!telnet_) alive_ = false;
  if (plain_) local_[TELNET_TELOPT_BINARY] = remote_[TELNET_TELOPT_BINARY] = true;
}

TelnetConnection::~TelnetConnection() {
  if (telnet_) telnet_free(telnet_);
  close(socket_);
}

void TelnetConnection::Negotiate(unsigned char command, unsigned char option) {
  if (telnet_ && !plain_) telnet_negotiate(telnet_, command, option);
}

void TelnetConnection::Send(std::string_view bytes) {
  if (plain_)
    output_.append(bytes);
  else if (telnet_ && !bytes.empty())
    telnet_send(telnet_, bytes.data(), bytes.size());
}

// True also covers a socket that is full for now, with bytes still in output_, so Flush looks at
// the queue itself.
bool TelnetConnection::FlushSome() {
  while (alive_ && !output_.empty()) {
    ssize_t n = send(socket_, output_.data(), output_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      output_.erase(0, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      alive_ = false;
    }
  }
  return alive_;
}

bool TelnetConnection::Flush(int millis) {
  // Fixed before the loop, so a peer that takes a few bytes at a time does not extend it. Running
  // out returns false but leaves alive_ true and the rest queued.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (alive_ && FlushSome() && !output_.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{socket_, POLLOUT, 0};
    poll(&p, 1, int(left.count()));
  }
  return alive_;
}

bool TelnetConnection::Pump(int millis) {
  if (!Flush()) return false;
  pollfd p{socket_, POLLIN, 0};
  int ready = poll(&p, 1, millis);
  if (ready <= 0) return alive_;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(socket_, buf, sizeof buf, 0);
    if (n > 0) {
      Receive(buf, size_t(n));
      // A read that does not fill the buffer has emptied the socket for now; exactly 4096 bytes
      // calls for another try.
      if (size_t(n) < sizeof buf) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // Zero from recv, the peer's orderly close, lands here too; what came before it stays in
      // input_.
      alive_ = false;
      break;
    }
  }
  // Replies to negotiations go out at once.
  return Flush() && alive_;
}

void TelnetConnection::Receive(const char* bytes, size_t size) {
  if (plain_)
    input_.append(bytes, size);
  else if (telnet_)
    telnet_recv(telnet_, bytes, size);
}

void TelnetConnection::OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetConnection*>(user);
  auto note = [self](const char* what, unsigned char option) {
    if (!self->negotiations_.empty()) self->negotiations_ += ' ';
    self->negotiations_ += std::string(what) + " " + std::to_string(option);
  };
  switch (ev->type) {
    case TELNET_EV_DATA:
      self->input_.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      self->output_.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_WILL:
      note("WILL", ev->neg.telopt);
      // WILL and WONT speak of the peer's side, DO and DONT of this one: DO 0 sets local_[0], so
      // WeWill(0) turns true.
      self->remote_[ev->neg.telopt] = true;
      break;
    case TELNET_EV_WONT:
      note("WONT", ev->neg.telopt);
      self->remote_[ev->neg.telopt] = false;
      break;
    case TELNET_EV_DO:
      note("DO", ev->neg.telopt);
      self->local_[ev->neg.telopt] = true;
      break;
    case TELNET_EV_DONT:
      note("DONT", ev->neg.telopt);
      self->local_[ev->neg.telopt] = false;
      break;
    default:  // warnings and errors: garbage from the peer is dropped
      break;
  }
}
