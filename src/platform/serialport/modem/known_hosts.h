// Internal: the modem's known_hosts file (OpenSSH's format): a trusted key
// is added by writing the whole file anew beside the old one and moving it
// over, so that the file is the old or the new one, never a part.
#pragma once
#include <string>
#include <vector>

#include "platform/known_hosts.h"

// Appends `line` (one entry, with or without its line end). False with the
// reason when the file cannot be written; the old file is then untouched.
bool AddKnownHost(const std::string& path, const std::string& line, std::string& error);

// The file's lines, at most a megabyte of them ("" for a missing file).
std::vector<std::string> KnownHostLines(const std::string& path);
