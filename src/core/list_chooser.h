// The small "Double Click on ..." window that offers a list of choices with
// an OK button (line speed, COM port).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ListChooser {
  int top, left, bottom, right;
  const char* heading;        // row 1
  const char* nothingChosen;  // row 13 until a line is chosen
  const char* chosen;         // row 13 after a choice...
  int valueColumn;            // ...with the choice at this column
};

extern const ListChooser kSpeedChooser;  // rows 1-18, columns 1-30
extern const ListChooser kPortChooser;   // rows 5-23, columns 5-35

// Opens the chooser over lines 1.. of the list (index 0 unused) and waits
// until OK is pushed while `choice` is not empty; a chosen line replaces
// `choice`. The window stays open unless closeOnOk. Answers the window's
// handle, or a negative kit code after the failure was reported and a key
// was pressed (then `choice` is unchanged).
int RunListChooser(const ListChooser& chooser, const std::vector<std::string>& lines,
                   std::string& choice, bool closeOnOk);

// The Baud window: the speed text becomes the chosen line (with its leading
// blanks) and the UART is set to its value. Nothing changes when the window
// cannot be opened.
void ChooseSpeed(std::string& speedText);
