// The Dial button's dialing directory: a full-screen window with the thirty
// entries of DIALER.ZVX, the dial sequence and the entry editor.
#pragma once
#include <string>

#include "winkit/text_list.h"

// Opens the directory (the file is read again every time) and runs it
// until EXIT, a connection, Esc at the end of a dial, or a failed dial that
// left the modem with carrier; then the screen is as it was before. Every
// dial sets speedText and entryPassword to the entry's speed and password
// without their blanks; the port takes the speed when it is a number from 2
// to 65535. The modem is left in numeric result mode.
void Dialer(std::string& speedText, std::string& entryPassword);

// For the entry editor: the entry's phone, speed and masked password on
// its row of the directory window, in the colours given...
void DrawEntryDetails(int entry, int phoneColour, int baudColour, int passwordColour);
// ...and the names list (the 30 board names, from 1) of its scroll text.
TextList DirectoryNames();
// The window of a dial and of the entry editor, over the lower part of the
// directory: its title, a divider and the text on row 2. False when the
// kit cannot open it.
bool OpenLowerWindow(const std::string& title, const std::string& text);
