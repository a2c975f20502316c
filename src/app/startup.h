// The terminal's entry point: the start-up checks and splash pictures, the
// set-up of screen, window kit, settings and serial port, the main loop and
// the shutdown. Every check that fails prints its lines on the cleared text
// screen and ends with exit code 1 (kStartUpFailedExit).
#pragma once
#include <cstdint>

constexpr int kStartUpFailedExit = 1;

// Adapter codes: 1 monochrome, 2 CGA, 3 EGA, 4 VGA colour, 5 MCGA colour,
// 99 not recognised.
int16_t DetectAdapter();

// Every module fresh (ResetSystemState), start-up, main loop and shutdown;
// ends the program through PlatformEnd.
[[noreturn]] void RunTerminal();

// The parts of RunTerminal, for tests (whose fixtures reset the modules).
void StartUp();
[[noreturn]] void ShutDown();
