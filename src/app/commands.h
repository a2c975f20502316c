// The button bar's mouse poll and the commands behind the buttons.
#pragma once
#include "core/button_bar.h"

// One mouse poll per pass of the main loop: motion resets the idle count; a
// left button held on a caption row runs the command under it after 4 ticks,
// so a held button repeats; elsewhere, in screen-grab mode, it sends the
// character under the pointer.
void ButtonPoll();
void RunButtonCommand(ButtonCommand command);
// The Quit and Hangup windows: only YES or NO close them.
void ConfirmQuit();
void ConfirmHangup();
