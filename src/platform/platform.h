// Starting and ending Clickdeck as a DOS program would be started and ended.
#pragma once

// Real platform: loads the settings and opens the trace (a bad setting, or a
// trace file that cannot be written, is reported on standard error and the
// process exits with status 2 before the screen is taken over), takes
// over the user's terminal, starts the serial hardware and the sound device.
void PlatformStart();

// "Return to DOS": puts the user's terminal back as it was, leaving the text
// of the last screen readable, and ends the process with the exit code.
// Under the headless platform the end handler of the test is called instead
// (see headless.h).
[[noreturn]] void PlatformEnd(int exitCode);

// True while the headless platform runs (tests). The services never ask: each
// platform installs its own host at start.
bool PlatformIsHeadless();
