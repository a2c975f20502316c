// Placeholder until the host renderer lands.
#include "platform/host_terminal.h"

// Start always fails with a message and the rest are stubs with fixed answers; the two -1 results
// make RealSleep skip the input descriptor and the decoder timeout.
bool HostTerminalStart(const Settings&, std::string& error) {
  error = "the user's terminal is not supported yet";
  return false;
}
void HostTerminalStop() {}
void HostTerminalPoll() {}
int HostTerminalInputFd() { return -1; }
int HostTerminalTimeoutMillis() { return -1; }
void HostTerminalRender(bool) {}
void HostTerminalRelease() {}
void HostTerminalReclaim() {}
void HostTerminalBell() {}
bool HostTerminalHasMouse() { return false; }
bool HostTerminalHasColour() { return true; }
