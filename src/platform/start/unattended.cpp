/*
 * Runs the machine on the real host with its preset setup, without starting the terminal first.
 */
#include "platform/unattended.h"

#include "platform/start/machine_start.h"
#include "platform/start/real_host.h"

void PlatformStartUnattended(const Settings& settings) {
  StartMachine(RealHost(), RealMachineSetup(settings));
}

void PlatformStopUnattended() {
  StopMachine();
}
