// Disk operations that never let a DOS critical error (drive not ready,
// write protected, general failure) reach the user: each installs its own
// critical-error handler for the length of the call and turns a critical
// error into an ordinary failure.
#pragma once
#include <cstdint>
#include <string>

// Drive texts: "" = the current drive, else the first character's code
// AND 31 ("A" and "a" are 1).

// 0 ready; 3 invalid drive; 2 not ready; 1 any other error.
int16_t DiskCurrentDir(const std::string& drive);
// result 0 done; 2 a name is empty; else the DOS error (39 for a full disk).
// The target gets the source's date and time.
void DiskCopyFile(const std::string& source, const std::string& target, int& result);
// Free bytes, or -1 on any error.
int32_t DiskFreeSpace(const std::string& drive);
// result -1 when the file opens for reading, else 0.
void DiskFileExists(const std::string& name, int& result);
