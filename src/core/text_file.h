// Whole small files through the DOS file services: the settings and the
// dialing directory are read and written in one piece.
#pragma once
#include <cstddef>
#include <string>

// The file's first `limit` bytes (or a little more); false when it cannot
// be opened or read.
bool ReadTextFile(const std::string& name, std::string& contents, size_t limit = 65536);
// Creates or replaces the file with the contents; false when it cannot be
// written completely.
bool WriteTextFile(const std::string& name, const std::string& contents);
// Something of that name is there, whatever it is (a file, a folder, a
// FIFO, a device): tells a file that cannot be opened from a missing one.
bool NameIsTaken(const std::string& name);
