// Internal: the host of the real platform: the monotonic and the local
// clock, the user's terminal (when it was taken over), poll() for sleeping,
// programs run on Linux, the lpt1 and speaker backends of the settings.
#pragma once
#include "platform/machine/host_interface.h"
#include "platform/settings.h"
#include "platform/start/machine_start.h"

HostInterface& RealHost();
// A machine on Linux: the backends the settings name on a line thread, the
// current directory, a colour adapter and no mouse.
MachineSetup RealMachineSetup(const Settings& settings);
