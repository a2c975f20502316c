// The working directory the terminal runs in,
// ${XDG_DATA_HOME:-~/.local/share}/clickdeck, and what it needs there.
#pragma once
#include <string>

#include "launcher.h"

// "" with a message when there is neither XDG_DATA_HOME nor HOME.
std::string WorkDirectoryPath(std::string& error);

// Reads the settings as the terminal does and fills in, for the terminal
// and the board, the ones the user left open: drive C is the working
// directory, and the phone book is the working directory's (always with the
// demo board). Then, in the working directory (which becomes the current
// one): the splash programs and gsz as the installation has them,
// DIALER.ZVX with the demo board when there is none, c:\uptemp\ and the
// board's upload folder. What the user has (DIALER.ZVX, zvt.cfg) stays.
bool PrepareWorkDirectory(const std::string& dir, const Programs& programs, bool demo,
                          std::string& error);

// Whether the terminal will find its zvt.cfg (after the preparation).
bool HasTerminalSettings();
