// Internal: the telnet protocol on a virtual-modem connection, through
// libtelnet. BINARY is accepted both ways, SUPPRESS-GO-AHEAD too, and the
// server's ECHO; everything else is refused. IAC is doubled and undoubled;
// outside binary mode a CR goes out as CR NUL and the NUL after a received
// CR is dropped. libtelnet bounds subnegotiations.
#pragma once
#include <string>

#include "platform/serialport/modem/stream_link.h"

struct telnet_t;
union telnet_event_t;

class TelnetLink : public StreamLink {
 public:
  enum class Role { kClient, kServer };  // we dialled / we answered
  explicit TelnetLink(Role role);
  ~TelnetLink() override;
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // The options we ask for at the start.
  void Start(std::string& toNet) override;
  // Bytes from the network: data for the terminal and our answers.
  void Receive(const char* data, size_t size, std::string& toDte, std::string& toNet) override;
  // Data from the terminal, escaped for the network.
  void Send(const char* data, size_t size, std::string& toNet) override;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(const char* data, size_t size);

  Role role_;
  telnet_t* telnet_ = nullptr;
  std::string* toDte_ = nullptr;
  std::string* toNet_ = nullptr;
  bool remoteBinary_ = false, localBinary_ = false;
  bool afterCr_ = false;
};
