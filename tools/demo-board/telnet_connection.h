// One telnet connection over a TCP socket, with libtelnet doing the protocol:
// data sent is IAC-escaped, data received is unescaped, options negotiated.
// A plain line (the SSH door's) carries the bytes as they are: nothing is
// negotiated, and it counts as binary both ways.
#pragma once
// libtelnet.h needs size_t declared before it.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on

#include <string>
#include <string_view>

class TelnetConnection {
 public:
  // Takes over the connected socket; options is libtelnet's table of the
  // options this side accepts (it must outlive the link).
  TelnetConnection(int socket, const telnet_telopt_t* options, bool plain = false);
  ~TelnetConnection();
  TelnetConnection(const TelnetConnection&) = delete;
  TelnetConnection& operator=(const TelnetConnection&) = delete;

  void Negotiate(unsigned char command, unsigned char option);
  // Queues data for the peer; Flush or Pump sends it.
  void Send(std::string_view bytes);
  // Sends what is queued, waiting up to millis for the peer to take it.
  // False when the peer is gone or does not take it in time.
  bool Flush(int millis = 30000);
  // Sends what the socket takes now, without waiting.
  bool FlushSome();
  // Reads what arrived within millis (0: only what is there) into Input().
  // False when the peer has gone.
  bool Pump(int millis);
  // Feeds bytes read elsewhere from the socket to the protocol.
  void Receive(const char* bytes, size_t size);

  std::string& Input() { return input_; }
  size_t Queued() const { return output_.size(); }
  bool Alive() const { return alive_; }
  void MarkGone() { alive_ = false; }
  int Socket() const { return socket_; }
  // Option states as agreed with the peer.
  bool WeWill(unsigned char option) const { return local_[option]; }
  bool PeerWill(unsigned char option) const { return remote_[option]; }
  // Every option change agreed with the peer, as "DO 0", "WILL 3" ...
  const std::string& Negotiations() const { return negotiations_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* ev, void* user);

  int socket_;
  bool plain_;
  telnet_t* telnet_;
  bool alive_ = true;
  std::string input_, output_, negotiations_;
  bool local_[256] = {}, remote_[256] = {};
};
