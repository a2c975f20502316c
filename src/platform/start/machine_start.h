// Internal: the start-up wiring that the real and the headless platform
// share. It alone knows every service; each service knows only the machine
// and the public headers of the others.
#pragma once
#include <string>

#include "platform/machine/host_interface.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/settings.h"

struct MachineSetup {
  Settings settings;
  bool headless = false;  // answers PlatformIsHeadless()
  bool colour = true;     // false: the adapter answers monochrome
  bool mouse = true;      // a mouse driver is loaded
  // The Linux directory the current drive and directory are taken from.
  std::string startDirectory;
  LineService lineService = LineService::kOwnThread;
  ComBackendMaker comBackends;
};

// Installs the host and brings every service to its power-on state.
void StartMachine(HostInterface& host, const MachineSetup& setup);
// Stops what runs beside the program and closes what is open (threads,
// sound, printer, files); the host stays installed.
void StopMachine();

// The Linux directory the process runs in.
std::string CurrentLinuxDirectory();
