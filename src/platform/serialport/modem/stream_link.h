// Internal: a protocol that rides on the modem's TCP stream (telnet,
// rlogin): it turns the terminal's bytes into the network's and back. A
// raw line has none.
#pragma once
#include <cstdint>
#include <string>

class StreamLink {
 public:
  virtual ~StreamLink() = default;
  // What goes out before any data.
  virtual void Start(std::string& toNet) = 0;
  // Bytes from the network: data for the terminal and the protocol's answers.
  virtual void Receive(const char* data, size_t size, std::string& toDte, std::string& toNet) = 0;
  // Data from the terminal, as the network carries it.
  virtual void Send(const char* data, size_t size, std::string& toNet) = 0;
  // Whether the protocol reads TCP's urgent data (rlogin's control bytes).
  virtual bool WantsUrgent() const { return false; }
  virtual void Urgent(uint8_t /*byte*/, std::string& /*toNet*/) {}
};
