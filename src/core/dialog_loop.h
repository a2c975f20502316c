// What every dialog loop of the terminal does between the kit's calls: the
// status tick at each step boundary, and the results read out of the kit.
#pragma once
#include <cstdint>
#include <string>

// Event codes of GetEvent.
constexpr int kEventCancel = 1, kEventLineChosen = 2, kEventButton = 3;

// True while a kit window is open (the loop condition of every dialog).
bool DialogOpen();
// One step of a dialog loop: serves the status tick, then waits in GetEvent
// for the next event of the top window and answers its code.
int NextDialogEvent();
// Runs dialog steps until the top window answers the event. A window opened
// over another dialog waits for its own event and not for the last window to
// close.
void WaitForDialogEvent(int event);
// After a button event: the control number of the pushed button.
int PushedButton();
// After a line event: the number and the text of the chosen line of the
// top window.
int ChosenLine();
std::string ChosenLineText();
// Clears the screen and prints the message followed by the kit's code in
// the numeric print format (a window that could not be opened).
void ReportWindowError(const std::string& message, int code);
// The same, then the terminal stops (for the dialogs whose window the
// terminal cannot do without).
[[noreturn]] void StopOnWindowError(const std::string& message, int code);
