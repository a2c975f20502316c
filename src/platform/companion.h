// For the companion programs (gsz): the terminal's settings and the DOS disk
// services over its drive mapping, without the rest of the machine.
#pragma once
#include <string>

// Loads the settings as the terminal does and maps the drives; the current
// drive and directory are the ones that hold the process's directory.
// false, with a message naming the bad setting, when they cannot be read.
bool CompanionStart(std::string& error);
