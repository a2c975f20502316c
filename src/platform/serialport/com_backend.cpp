/*
 * Turns a port's setting into a new backend that the caller owns, testing for the word modem, then
 * a tcp: prefix, then a leading slash; anything else, or an address ParseHostPort refuses, gives
 * nullptr.
 */
#include "platform/serialport/com_backend.h"

#include "platform/serialport/device_line.h"
#include "platform/serialport/modem/modem.h"
#include "platform/serialport/net_dial.h"
#include "platform/serialport/tcp_cable.h"

std::unique_ptr<ComBackend> MakeComBackend(const std::string& setting, const Settings& settings) {
  if (setting == "modem") return std::make_unique<Modem>(settings);
  if (setting.rfind("tcp:", 0) == 0) {
    std::string host;
    int port = 0;
    if (!ParseHostPort(setting.substr(4), 0, host, port)) return nullptr;
    return std::make_unique<TcpCable>(host, port);
  }
  if (!setting.empty() && setting[0] == '/') return std::make_unique<DeviceLine>(setting);
  return nullptr;
}
