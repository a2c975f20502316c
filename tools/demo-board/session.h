// One caller of the board, from the telnet greeting to the hang-up.
#pragma once
#include <string>

struct BoardConfig {
  std::string downloads;             // the file area offered for download
  std::string uploads;               // where received files go; "" = no uploads
  long long maxUpload = 64ll << 20;  // bytes a caller may send in one upload
  int cprWaitMillis = 5000;          // how long the cursor report page waits
  int idleMinutes = 10;              // a caller who presses nothing this long is hung up
  int nodes = 8;                     // callers at once
};

// Serves the caller on the connected socket (which it closes) as the node
// given, with telnet on the line unless it is plain (the SSH door's).
// Returns when the caller hangs up, leaves or times out.
void RunSession(int socket, int node, const BoardConfig& config, bool plain = false);

// Serialised log lines on standard error.
void Log(const std::string& line);
