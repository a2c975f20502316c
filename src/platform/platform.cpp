/*
 * Starts and ends the emulated machine. PlatformStart loads the settings, takes over the terminal
 * and passes what it finds to PlatformResetMachine, which resets the services one after another.
 * PlatformEnd stops those that hold outside resources, then ends the process.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/terminal.h"
#include "platform/machine/idle.h"
#include "platform/machine/interrupts_internal.h"
#include "platform/keyboard.h"
#include "platform/machine/lowmem_internal.h"
#include "platform/mouse_driver.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/services_internal.h"
#include "platform/settings.h"
#include "platform/textprint.h"
#include "platform/machine/timer_internal.h"
#include "platform/video.h"

namespace {
bool g_headless = false;

std::string CurrentDirectory() {
  char buffer[4096];
  // Falls back to the root when getcwd fails, as it does for a path too long for the buffer.
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}
}  // namespace

bool PlatformIsHeadless() { return g_headless; }

// Shared by the real and the headless start: everything but the user's
// terminal, which only the real platform has.
void PlatformResetMachine(bool headless, const Settings& settings, bool colour, bool mouse,
                          double startTimeOfDay, const std::string& startDirectory) {
  g_headless = headless;
  SetPlatformSettings(settings);
  // Must come before the services that fill in BIOS data: clearing later would wipe, for one, the
  // port table that PrinterStart writes.
  LowMemoryReset();
  TimerReset(startTimeOfDay);
  IdleReset();
  KeyReset();
  VideoReset();
  // Mode 7 is the BIOS monochrome text mode.
  if (!colour) VideoSetMode(7);
  TextReset();
  MouseDriverReset(mouse, settings.mouseMajor, settings.mouseMinor);
  InterruptsReset();
  DiskStart(settings, startDirectory);
  PrinterStart(settings, headless);
  SpeakerStart(settings, headless);
  ProgramsReset();
  SerialHardwareStart(headless);
}

void PlatformStart() {
  Settings settings;
  std::string error;
  if (!LoadSettings(settings, error)) {
    std::fprintf(stderr, "clickdeck: %s\n", error.c_str());
    // Status 2 stands for bad settings, 1 for a terminal that could not be started.
    std::exit(2);
  }
  g_headless = false;
  if (!HostTerminalStart(settings, error)) {
    std::fprintf(stderr, "clickdeck: %s\n", error.c_str());
    std::exit(1);
  }
  bool colour = settings.videoColors != "mono" && HostTerminalHasColour();
  bool mouse = settings.mouse != "none" && HostTerminalHasMouse();
  PlatformResetMachine(false, settings, colour, mouse, -1, CurrentDirectory());
}

void HeadlessEnd(int exitCode);  // headless.cpp

void PlatformEnd(int exitCode) {
  if (g_headless) HeadlessEnd(exitCode);
  SerialHardwareStop();
  SpeakerStop();
  // May wait here: closing a pipe waits for the printer command to finish.
  PrinterStop();
  DiskStop();
  HostTerminalStop();
  // _Exit runs no exit handlers or static destructors and need not flush stdio, so buffered output
  // is written out first.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
