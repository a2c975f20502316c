/*
 * Runs the modules' own resets in turn, before StartUp reads settings and attaches hooks that they
 * would wipe.
 */
#include "app/system_state.h"

#include "app/capture.h"
#include "app/main_loop.h"
#include "core/terminal_state.h"
#include "emulation/reset.h"
#include "serial/com.h"
#include "winkit/windows.h"

void ResetSystemState() {
  CloseCaptureFile();
  ResetMainLoop();
  ResetTerminalState();
  ComReset();
  ResetEmulation();
  ResetWindowKit();
}
