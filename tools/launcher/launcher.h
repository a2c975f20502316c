// The launcher: prepares the working directory, starts the demo board when
// asked and runs the terminal there. Installed as `clickdeck`; ./run uses
// one that runs the programs where they are built.
#pragma once
#include <string>

// Where the programs that the launcher copies and runs are.
struct Programs {
  std::string terminal, zv11s, zv12s, demoBoard;
  std::string gsz;  // "" when there is none
  bool installed;   // for the message about a missing terminal
};

// The whole launcher; answers the exit status.
int LauncherMain(int argc, char** argv, const Programs& programs);
