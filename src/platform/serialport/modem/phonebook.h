// Internal: where the virtual modem dials. A dial string names a host
// ("bbs.example.org", "127.0.0.1:2323") or a number that the phone book
// file lists as `number host[:port]`, one entry a line ('#' starts a
// comment line).
#pragma once
#include <string>

// The host[:port] for a dial string (modifiers already stripped); false for
// a number the phone book does not list (or a phone book that cannot be
// read). Entries match exactly, without regard to case, or by their digits.
bool LookUpDialString(const std::string& phonebookPath, const std::string& dialString,
                      std::string& target);
// The dial string of an ATD command: without T or P in front, blanks and a
// trailing ';'.
std::string CleanDialString(const std::string& afterD);
