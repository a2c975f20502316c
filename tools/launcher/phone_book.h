// The demo board's lines in the working directory's phone book.
#pragma once
#include <string>

constexpr const char* kDemoNumber = "555-0199";     // the board's telnet door
constexpr const char* kSshDemoNumber = "555-0198";  // its SSH door

// Points the demo numbers (with and without their dash) at 127.0.0.1: the
// telnet number at port, the SSH number at ssh://...:sshPort; a port of 0
// drops its number's lines, as no board answers there. The user's own lines
// stay. A file that would not change is not touched.
bool PointDemoNumbers(const std::string& file, int port, int sshPort, std::string& error);
