// The board's file area: the files it offers, the built-in demo files, and
// where uploads land. Callers never name a file: they pick one by number, and
// uploads are received into a private directory first.
#pragma once
#include <string>
#include <vector>

#include "screens.h"

constexpr size_t kMaxListedFiles = 9;  // picked with the keys 1 to 9

// Regular files of the directory, names without a leading dot, sorted, at
// most kMaxListedFiles.
std::vector<FileEntry> ListFiles(const std::string& directory);

// Writes the built-in demo files (a text, a binary test file with every byte
// value, the welcome screen) into the directory.
bool WriteBuiltInFiles(const std::string& directory);

// A new private directory inside uploads for one transfer; "" on failure.
std::string MakeIncoming(const std::string& uploads);
// Moves the regular files received into uploads, each under its own name
// (control bytes made '_') or, when that is taken, the name with .1, .2 ...
// appended; removes incoming.
std::vector<FileEntry> KeepReceived(const std::string& incoming, const std::string& uploads);
// Removes a directory and what is in it.
void RemoveTree(const std::string& directory);
