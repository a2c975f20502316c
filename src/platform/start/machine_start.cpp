/*
 * Brings the machine up in a fixed order: what ran before is stopped, the new host is installed
 * and powered on, the settings are published, and only then are the machine, its devices and the
 * backend services started. Stopping takes the serial hardware, speaker, printer and disk in the
 * reverse of their start order.
 */
#include "platform/start/machine_start.h"

#include <unistd.h>

#include "platform/bios/printer_internal.h"
#include "platform/dos/disk_internal.h"
#include "platform/keyboard.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/machine/port_bus.h"
#include "platform/machine/timer_internal.h"
#include "platform/mouse_driver.h"
#include "platform/sound/speaker_internal.h"
#include "platform/video.h"
#include "platform/textprint.h"

namespace {
struct Start {
  bool headless = false;
};
Start g;
}  // namespace

bool PlatformIsHeadless() { return g.headless; }

void StartMachine(HostInterface& host, const MachineSetup& setup) {
  StopMachine();  // under the host it was started with
  InstallHost(&host);
  host.PowerOn();
  g.headless = setup.headless;
  SetPlatformSettings(setup.settings);
  // The machine first, then the devices, which connect themselves to it.
  LowMemoryReset();
  // Has to come before the device resets: VideoReset connects its ports, and clearing them later
  // would cut it off.
  DisconnectAllPorts();
  InterruptsReset();
  IdleReset();
  TimerReset();
  KeyReset();
  VideoReset();
  // Has to follow VideoReset, which sets mode 3 itself.
  if (!setup.colour) VideoSetMode(7);
  TextReset();
  MouseDriverReset(setup.mouse, setup.settings.mouseMajor, setup.settings.mouseMinor);
  DiskStart(setup.settings, setup.startDirectory);
  PrinterStart(setup.settings);
  SpeakerStart(setup.settings);
  SerialHardwareStart(setup.settings, setup.lineService, setup.comBackends);
}

void StopMachine() {
  SerialHardwareStop();
  SpeakerStop();
  PrinterStop();
  DiskStop();
}

std::string CurrentLinuxDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}
