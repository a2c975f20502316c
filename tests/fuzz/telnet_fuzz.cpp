// The telnet layer of the virtual modem. Any bytes from the network into a
// fresh client and server: no crash, no sanitizer report, and never more
// data for the terminal than bytes came in. Then, between a client and a
// server that have negotiated, the same bytes as data: what one sends the
// other receives unchanged, both ways.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/serialport/modem/telnet_link.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The first byte of the input sets the chunk size the network delivers in.
void FromNetwork(TelnetLink::Role role, const std::string& bytes, size_t chunk) {
  TelnetLink link(role);
  std::string toNet, toDte;
  link.Start(toNet);
  for (size_t at = 0; at < bytes.size(); at += chunk)
    link.Receive(bytes.data() + at, std::min(chunk, bytes.size() - at), toDte, toNet);
  if (toDte.size() > bytes.size()) Fail("more data out than bytes in");
}

// Carries what each side has for the network to the other until both are quiet.
void Exchange(TelnetLink& a, std::string& aOut, TelnetLink& b, std::string& bOut,
              std::string& aData, std::string& bData) {
  for (int round = 0; round < 16 && (!aOut.empty() || !bOut.empty()); ++round) {
    std::string toB = std::move(aOut), toA = std::move(bOut);
    aOut.clear();
    bOut.clear();
    b.Receive(toB.data(), toB.size(), bData, bOut);
    a.Receive(toA.data(), toA.size(), aData, aOut);
  }
}

void RoundTrip(const std::string& bytes) {
  TelnetLink client(TelnetLink::Role::kClient), server(TelnetLink::Role::kServer);
  std::string clientOut, serverOut, clientData, serverData;
  client.Start(clientOut);
  server.Start(serverOut);
  Exchange(client, clientOut, server, serverOut, clientData, serverData);
  if (!clientData.empty() || !serverData.empty()) Fail("negotiation gave data");
  client.Send(bytes.data(), bytes.size(), clientOut);
  server.Send(bytes.data(), bytes.size(), serverOut);
  Exchange(client, clientOut, server, serverOut, clientData, serverData);
  if (serverData != bytes) Fail("the server received other data than the client sent");
  if (clientData != bytes) Fail("the client received other data than the server sent");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = data[0] % 16 + 1;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  FromNetwork(TelnetLink::Role::kClient, bytes, chunk);
  FromNetwork(TelnetLink::Role::kServer, bytes, chunk);
  RoundTrip(bytes);
  return 0;
}
