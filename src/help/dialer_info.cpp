/*
 * Holds the text of one information window as data and hands it to the shared layout, which draws
 * it and waits for Exit.
 */
#include "help/dialer_info.h"

#include "help/info_window.h"
#include "platform/video.h"

void DialerInformationWindow() {
  // Built on the first call and kept for later ones. The layout adds its own dividers at rows 4
  // and 42 to the two listed here, 9 and 14. The text skips rows 4, 9 and 14, as a line there
  // would print over the divider. Sentences are split into rows by hand, since PrintInfoLines does
  // no wrapping.
  static const InfoWindowText kText{
      "Dialer  Information Window",
      {
          {2, 2, kBlue, "BUTTON"},
          {5, 2, kBlue, "EXIT  DIAL  CHANGE  INFO"},
          {6, 4, kRed, "EXIT    closes the directory and goes back to the terminal screen"},
          {7, 4, kRed, "DIAL    dials the selected board    CHANGE  edits the selected entry"},
          {8, 4, kRed, "INFO    shows this window. Every button takes a single click."},
          {10, 2, kBlue, "CHOOSING A BOARD"},
          {11, 4, kRed, "Double click a board's name in the list, or press Enter on it: its"},
          {12, 4, kRed, "name and number show beside Selected. DIAL and CHANGE do nothing"},
          {13, 4, kRed, "until a board is selected."},
          {15, 2, kBlue, "DIALING"},
          {16, 4, kRed, "The modem is reset (ATZ) and set to number answers (atv0); then"},
          {17, 4, kRed, "atdt and the number go out, and the dialer waits 45 seconds at most."},
          {18, 4, kYellow, "Connect      back to the terminal, ready for the board's screens"},
          {19, 4, kYellow, "Busy         the directory stays: click DIAL to try again"},
          {20, 4, kYellow, "Error, No Dialtone, Timed out or No Carrier: the modem is reset"},
          {22, 4, kRed, "Esc pressed while dialing hangs up (DTR off) when the wait is over."},
          {23, 4, kRed, "The board's speed becomes the line speed; Pasw sends its password."},
          {27, 2, kBlue, "CHANGING AN ENTRY"},
          {28, 4, kRed, "Type into the fields to change; an empty field keeps its old value."},
          {29, 4, kRed, "OK writes DIALER.ZVX at once; the entry shows grey until EXIT."},
      },
      {9, 14},
  };
  // Comes back after Exit, or at once if the window can't be opened.
  ShowInformationWindow(kText);
}
