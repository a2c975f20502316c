#include "platform/machine/host_interface.h"

namespace {
struct Installed {
  HostInterface* host = nullptr;
};
Installed g;
}  // namespace

// Set before the threads beside the program start, which only read it.
void InstallHost(HostInterface* host) { g.host = host; }

HostInterface& Host() { return *g.host; }
