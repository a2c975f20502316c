/*
 * Starts a machine that is not headless, in colour and without a mouse, from the current directory
 * or / when getcwd fails. Stopping ends the serial hardware first and the disk last.
 */
#include "platform/unattended.h"

#include <unistd.h>

#include "platform/serialport/serial_hardware.h"
#include "platform/services_internal.h"

void PlatformResetMachine(bool headless, const Settings& settings, bool colour, bool mouse,
                          double startTimeOfDay, const std::string& startDirectory);

void PlatformStartUnattended(const Settings& settings) {
  char buffer[4096];
  std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
  PlatformResetMachine(false, settings, true, false, -1, cwd);
}

void PlatformStopUnattended() {
  SerialHardwareStop();
  SpeakerStop();
  PrinterStop();
  DiskStop();
}
