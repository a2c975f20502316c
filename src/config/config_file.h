// zvt.cfg: five lines, each ended by carriage return and line feed: speed,
// port, modem string, reset string, user name.
#pragma once
#include <string>
#include <vector>

constexpr const char* kConfigFileName = "zvt.cfg";
// Where a file that cannot be used is kept until a new one is saved.
constexpr const char* kBadConfigFileName = "zvt.cfg.bad";

struct ConfigValues {
  std::string speed, port, init, reset, name;
};

// Splits file contents into items: leading blanks are skipped; a value that
// starts with a double quote runs to the next double quote; any other value
// ends at the first comma or at the end of its line, and the next value
// starts after the comma.
std::vector<std::string> SplitConfigItems(const std::string& contents);

// Reads the file into the five values in file order; values the file does
// not have become empty. False (values untouched) when it cannot be read.
bool ReadConfigFile(ConfigValues& values);
// Why the values read from the file cannot run the terminal (an empty file,
// a port other than 1 to 4), or "" when they can.
std::string ConfigFault(const ConfigValues& values);
// Writes the five lines, replacing the file. False when it cannot be
// written completely.
bool WriteConfigFile(const ConfigValues& values);
