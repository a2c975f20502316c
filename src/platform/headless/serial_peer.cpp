// The test's scripted peers on the COM ports (HeadlessCom*).
#include <array>

#include "platform/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/headless/script_backend.h"
#include "platform/serialport/serial_hardware.h"

namespace {
struct Peers {
  std::array<ScriptBackend*, 4> script{};  // owned by the serial hardware
};
Peers g;

// Test ports count from 1, so COM1 is entry 0. Null means a number out of range or a port without
// a scripted peer, and callers then do nothing.
ScriptBackend* PeerOn(int com) {
  return com >= 1 && com <= 4 ? g.script[com - 1] : nullptr;
}
}  // namespace

ComBackendMaker HeadlessComBackends(const Settings& settings) {
  g = Peers{};
  // Settings are captured by copy, since the maker can outlive the caller's object.
  return [settings](const std::string& setting, int com) -> std::unique_ptr<ComBackend> {
    if (setting != "script") return MakeComBackend(setting, settings);
    auto peer = std::make_unique<ScriptBackend>();
    g.script[com] = peer.get();
    return peer;
  };
}

// The pointers do not own the peers, so they must be cleared once the serial hardware has let go
// of them.
void ForgetScriptPeers() {
  g = Peers{};
}

void HeadlessComSend(int com, const std::string& bytes) {
  ScriptBackend* peer = PeerOn(com);
  if (!peer) return;
  peer->Send(bytes);
  SerialHardwarePump(com);
}

std::string HeadlessComTake(int com) {
  ScriptBackend* peer = PeerOn(com);
  if (!peer) return "";
  SerialHardwarePump(com);
  return peer->TakeSent();
}

void HeadlessComLines(int com, bool cts, bool dsr, bool dcd, bool ri) {
  ScriptBackend* peer = PeerOn(com);
  if (!peer) return;
  // The values are positional, with ri before dcd, unlike the parameter list.
  peer->SetLines(LineInputs{cts, dsr, ri, dcd});
  SerialHardwarePump(com);
}
