// Internal: the caller's name for a login the address leaves open: the
// fifth value of the terminal's zvt.cfg in the directory it runs in, else
// the Linux login name.
#pragma once
#include <string>

std::string CallerName(const std::string& directory);

// The fifth value of zvt.cfg's contents: values are read as the terminal
// reads them (leading blanks skipped; a value that starts with a double
// quote runs to the next one, any other ends at a comma or the line's end).
std::string FifthConfigValue(const std::string& contents);
