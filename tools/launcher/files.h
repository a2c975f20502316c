// Small whole-file helpers on Linux paths for the working directory.
#pragma once
#include <string>

bool ReadWholeFile(const std::string& path, std::string& contents);
// Writes a new file beside path and moves it over path in one step, so that
// path holds the old or the new contents, never a part.
bool ReplaceWholeFile(const std::string& path, const std::string& contents, unsigned mode = 0644);
