// Internal: running a program on Linux for the real platform's DosExec.
#pragma once
#include <string>
#include <vector>

// Splits the line into words at blanks and runs the program they name (found
// without regard to case in `directory`, then on PATH; an empty line runs
// the user's shell) in `directory` with the extra environment entries; waits
// for it. Answers its exit status, 127 when it could not be started.
// The program runs in a process group of its own, which has the user's
// terminal meanwhile. Once ending() answers true (a signal asks the caller
// to end), the group is ended (SIGTERM, SIGKILL a second later) and the
// status is 128 + SIGTERM.
// terminal: a terminal of its own to run on (-1: the user's), where it leads
// a session of its own.
int RunCommandLine(const std::string& commandLine, const std::string& directory,
                   const std::vector<std::string>& environment, bool (*ending)() = nullptr,
                   int terminal = -1);
