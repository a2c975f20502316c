// Internal: the client side of rlogin (RFC 1282) on a virtual-modem
// connection: the local user, the remote user and the terminal type go out
// first, each ended by NUL; the server's first byte, a NUL, says it took
// them. Data is not escaped either way. The server's urgent control byte
// 0x80 asks for the window size, which is answered with the terminal
// window's 80 columns by 41 rows.
#pragma once
#include <string>

#include "platform/serialport/modem/stream_link.h"

class RloginLink : public StreamLink {
 public:
  RloginLink(std::string localUser, std::string remoteUser)
      : localUser_(std::move(localUser)), remoteUser_(std::move(remoteUser)) {}

  void Start(std::string& toNet) override;
  void Receive(const char* data, size_t size, std::string& toDte, std::string& toNet) override;
  void Send(const char* data, size_t size, std::string& toNet) override;
  bool WantsUrgent() const override { return true; }
  void Urgent(uint8_t byte, std::string& toNet) override;

  static constexpr const char* kTerminalType = "ansi/9600";
  static constexpr int kRows = 41, kColumns = 80;

 private:
  std::string localUser_, remoteUser_;
  bool acknowledged_ = false;  // the server's NUL has come
};
