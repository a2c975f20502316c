// Internal: the user's terminal. Draws the displayed page, decodes keys and
// mouse reports, and gives the terminal back on every exit.
#pragma once
#include <string>

#include "platform/settings.h"

// Takes over the terminal (alternate screen, raw mode, mouse reporting,
// 80x50). False with a message when standard input/output is no terminal or
// the terminal is too small.
bool HostTerminalStart(const Settings& settings, std::string& error);
// Puts the terminal back as it was; the last screen's text stays readable.
void HostTerminalStop();
// Reads what input is waiting (never blocks) into the key buffer and the
// mouse driver.
void HostTerminalPoll();
int HostTerminalInputFd();
// Milliseconds until the decoder must look again (a lone Esc), -1 for none.
int HostTerminalTimeoutMillis();
// Draws what changed, at most about 60 frames a second unless forced.
void HostTerminalRender(bool force);
// Around programs: cooked mode, mouse off, the normal screen (or, with
// keepScreen, the terminal's own screen cleared); then back. When a signal
// has asked the terminal to end meanwhile, the terminal is put back as it
// was found (whatever the program left) and not taken again.
void HostTerminalRelease(bool keepScreen = false);
void HostTerminalReclaim();
// A signal (SIGTERM, SIGHUP...) has asked the terminal to end.
bool HostTerminalEnding();
void HostTerminalBell();
bool HostTerminalHasMouse();
bool HostTerminalHasColour();
