// The "Main Information Window" of the Info button: a button per command of
// the button bar with a line about it, a few general hints, and the help
// page of each command.
#pragma once

// Returns on "Exit To Terminal"; Esc and clicks beside the buttons do nothing.
void MainInformationWindow();
