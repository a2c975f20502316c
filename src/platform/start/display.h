// Internal: the host that shows the screen and takes the keys and the
// mouse: the user's terminal or a window of its own, as video.display
// chooses (auto: the window when a desktop is there and it opens).
#pragma once
#include <string>
#include <vector>

#include "platform/settings.h"

// False with a message when neither the chosen host nor, for auto, the
// terminal can be used.
bool DisplayStart(const Settings& settings, std::string& error);
void DisplayStop(int exitCode);
bool DisplayIsWindow();
void DisplayPoll();
int DisplayInputFd();
int DisplayTimeoutMillis();
void DisplayRender(bool force);
void DisplayBell();
bool DisplayHasMouse();
bool DisplayHasColour();
// Runs a program that takes over the user's terminal (or, in a window, has
// none to take) while the display waits: its exit status.
int DisplayRunProgram(const std::string& commandLine, const std::string& directory,
                      const std::vector<std::string>& environment);
