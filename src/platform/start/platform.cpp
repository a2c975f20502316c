// Starting and ending Clickdeck as a DOS program would be started and ended.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine/host_interface.h"
#include "platform/settings.h"
#include "platform/start/display.h"
#include "platform/start/machine_start.h"
#include "platform/start/real_host.h"
#include "platform/trace.h"

// The display opens before the machine is set up, because colour and mouse depend on the host that
// opened. The process exits with 2 when the settings or the trace fail, and with 1 when no display
// starts.
void PlatformStart() {
  Settings settings;
  std::string error;
  if (!LoadSettings(settings, error) || !TraceStart(settings, "clickdeck", error)) {
    std::fprintf(stderr, "clickdeck: %s\n", error.c_str());
    std::exit(2);
  }
  if (!DisplayStart(settings, error)) {
    std::fprintf(stderr, "clickdeck: %s\n", error.c_str());
    std::exit(1);
  }
  MachineSetup setup = RealMachineSetup(settings);
  // Setting and host must both allow colour: mono gives a monochrome adapter even in a window.
  setup.colour = settings.videoColors != "mono" && DisplayHasColour();
  setup.mouse = settings.mouse != "none" && DisplayHasMouse();
  StartMachine(RealHost(), setup);
}

void PlatformEnd(int exitCode) {
  Host().End(exitCode);
  __builtin_unreachable();  // End does not return
}
