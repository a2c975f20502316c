#include "platform/serialport/modem/rlogin_link.h"

#include "platform/trace.h"

namespace {
constexpr uint8_t kWindowRequest = 0x80;

void PutWord(std::string& to, int value) {
  to += static_cast<char>((value >> 8) & 0xFF);
  to += static_cast<char>(value & 0xFF);
}
}  // namespace

void RloginLink::Start(std::string& toNet) {
  // A name with a NUL in it would end early and shift the strings after it.
  auto field = [&](const std::string& text) {
    toNet.append(text.substr(0, text.find('\0')));
    toNet += '\0';
  };
  toNet += '\0';
  field(localUser_);
  field(remoteUser_);
  field(kTerminalType);
}

void RloginLink::Receive(const char* data, size_t size, std::string& toDte, std::string&) {
  if (size == 0) return;
  if (!acknowledged_) {
    acknowledged_ = true;
    // Anything but the NUL is the server's refusal, shown as it comes.
    if (data[0] == '\0') {
      Trace("rlogin: the server took the login");
      ++data;
      --size;
    } else {
      Trace("rlogin: the server refused the login");
    }
  }
  toDte.append(data, size);
}

void RloginLink::Send(const char* data, size_t size, std::string& toNet) {
  toNet.append(data, size);
}

void RloginLink::Urgent(uint8_t byte, std::string& toNet) {
  if (!(byte & kWindowRequest)) return;  // flush and flow-control requests change nothing here
  Trace("rlogin: the server asks the window size: ", kColumns, "x", kRows);
  toNet += "\xFF\xFFss";
  PutWord(toNet, kRows);
  PutWord(toNet, kColumns);
  PutWord(toNet, 0);
  PutWord(toNet, 0);
}
