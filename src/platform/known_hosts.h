// The virtual modem's known_hosts file (OpenSSH's format), for the modem and
// for the launcher, which vouches for the demo board it starts itself.
#pragma once
#include <string>

#include "platform/settings.h"

// modem.known_hosts, else known_hosts beside the phone book.
std::string KnownHostsPath(const Settings& settings);

// Puts `entry` ("host keytype key") into the file as one line that ends in
// the comment `mark`, in place of every line that carries that mark; the
// other lines stay as they are. The file is written anew beside the old one
// and moved over it, keeping its permissions (a new one is 0644). False when
// the file cannot be read or written; it is then untouched.
bool PutMarkedKnownHost(const std::string& path, const std::string& entry, const std::string& mark);
