// The demo board's lines in the working directory's phone book.
#pragma once
#include <string>

constexpr const char* kDemoNumber = "555-0199";

// Points the demo number (with and without its dash) at 127.0.0.1:port, or
// with port 0 drops its lines, as the board does not run; the user's own
// lines stay. A file without demo lines is not touched by a drop.
bool PointDemoNumber(const std::string& file, int port, std::string& error);
