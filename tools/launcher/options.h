// The launcher's command line.
#pragma once
#include <string>
#include <vector>

struct LaunchOptions {
  bool demo = false;         // the demo board runs beside the terminal
  bool prepareOnly = false;  // prepare the working directory and stop
  int boardPort = 0;         // the demo number's port for --prepare-only (0: none)
  int sshBoardPort = 0;      // the SSH demo number's port for --prepare-only (0: none)
  std::string importFile;    // a board list to add to the dialing directory
  std::string exportFile;    // where to write the dialing directory as a board list
  std::string program;       // a program in the terminal's place ("": the terminal)
  std::string display;       // "window", "terminal" or "" (the video.display setting)
  bool help = false, version = false;
};

// false with a message naming the bad option or value.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options,
                        std::string& error);
extern const char* const kLaunchUsage;
