// What the benchmarks of the real terminal share: its working directory,
// the board's listening socket.
#pragma once
#include <sys/types.h>

#include <string>

void WriteFile(const std::string& path, const std::string& contents, bool executable = false);
// A working directory under /tmp (named from `prefix`) with splash
// stand-ins that end at once, a dialing directory, zvt.cfg with XON/XOFF to
// the modem and an empty clickdeck.ini.
std::string MakeWorkingDirectory(const std::string& prefix);
// A socket listening on 127.0.0.1 at a free port; -1 when none.
int Listen(int& port);
