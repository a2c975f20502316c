// Drive and directory services over DOS, with failures classified by the
// extended error: small negative numbers, or the texts "-1", "-2", "-3".
#pragma once
#include <string>

#include "winkit/text_list.h"

// 0 done; -1 path not found; -2 any other failure.
int ChangeDir(const std::string& path);
// One letter: the number of logical drives once it is current; -1 when it
// did not become current; -2 not a letter A..Z (either case).
int SelectDrive(const std::string& drive);
// The current drive as one capital letter, or "-1".
std::string GetCurrentDrive();
// "" for the current drive, else a letter: "\" and the path ("\" at the
// root); "-1" not a drive character, "-2" invalid drive, "-3" other failure.
std::string GetCurrentDir(const std::string& drive);
// kind 1: directories (not read-only, hidden or system); 2: files that are
// not read-only; 3: everything, each name after its attribute byte as a
// character. Returns the count n with names re-sized to 1..n, or -1 bad
// kind, -2 nothing found (names untouched), -5 path not found, -6 failure.
int ReadDirectory(int kind, const std::string& pattern, TextList& names);
