// Internal: where the virtual modem dials. A dial string names an address
// ("bbs.example.org", "ssh://sysop@127.0.0.1:2222") or a number that the
// phone book file lists as `number address`, one entry a line ('#' starts a
// comment line); LookUpDialString (platform/dial_address.h) finds it.
#pragma once
#include <string>

#include "platform/dial_address.h"

// The dial string of an ATD command: without T or P in front, blanks and a
// trailing ';'.
std::string CleanDialString(const std::string& afterD);
