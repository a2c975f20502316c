// Internal: running a program on Linux for the real platform's DosExec.
#pragma once
#include <string>
#include <vector>

// Splits the line into words at blanks and runs the program they name (found
// without regard to case in `directory`, then on PATH; an empty line runs
// the user's shell) in `directory` with the extra environment entries; waits
// for it. Answers its exit status, 127 when it could not be started.
// terminal: a terminal to run it on, in a session of its own (-1: the
// terminal's own standard input and output).
int RunCommandLine(const std::string& commandLine, const std::string& directory,
                   const std::vector<std::string>& environment, int terminal = -1);
