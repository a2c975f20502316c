// Runs one lrzsz program on the port (directly on a socket, through a
// LineRelay otherwise) and feeds what it reports to the view until it ends;
// Ctrl-X or Esc on the user's terminal, Ctrl-C, a dropped carrier or a
// signal to gsz stop it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "progress_view.h"

struct LrzszRun {
  std::vector<std::string> argv;  // the program (found on PATH) and its arguments
  std::string directory;          // where it runs
  int port = -1;                  // the line it talks on
  bool keys = false;              // read cancel keys from standard input
  int watch = -1;                 // a descriptor to watch while it runs...
  std::function<void()> onWatch;  // ...and what to do when it is readable
};

struct LrzszOutcome {
  int status = 127;    // the program's exit status (128 + n for signal n)
  std::string reason;  // why gsz stopped it, "" when it ended by itself
  bool carrierLost = false;  // the line was gone by the program's end
};

LrzszOutcome RunLrzsz(const LrzszRun& run, ProgressView& view);

// Whether the program can be found on PATH.
bool OnPath(const std::string& program);
// Seconds on a monotonic clock.
double MonotonicSeconds();
