/*
 * Supplies the texts of three information windows as data: on protocols, on typing a path and on
 * choosing files. Each function builds its text on the first call and answers a reference to that
 * same object from then on, so a caller may keep the reference while the program runs. Drawing and
 * waiting are left to ShowInformationWindow, which takes such a text.
 */
#include "help/transfer_info.h"

#include "platform/video.h"

namespace {
// One character with code 16. As a separate string it can stand before any text, whereas a hex
// escape inside a literal would run on into a following letter from a to f.
const std::string kMark(1, '\x10');  // the selector's directory mark
}  // namespace

// Dividers 9 and 30 come on top of the layout's own at rows 4 and 42. The text leaves rows 4 and 9
// free, since the lines are printed after these dividers and would cover them.
const InfoWindowText& UploadDownloadInformationWindow() {
  static const InfoWindowText text{
      "Upload - Download Information Window",
      {
          {2, 2, kBlue, "Protocols"},
          {3, 2, kRed, "Xmodem  one file a transfer; you type the name it is saved under"},
          {5, 2, kRed, "Ymodem  one or more files, each with its name and size"},
          {6, 2, kRed, "Zmodem  one or more files, the fastest and safest; most boards start it"},
          {8, 2, kBlue, "Buttons"},
          {10, 2, kRed, "Xmodem Ymodem Zmodem  choose the protocol; the last one chosen counts"},
          {11, 2, kRed, "Ok      starts the transfer, once a protocol is chosen"},
          {12, 2, kRed, "Cancel  closes the window: nothing is sent or received"},
          {13, 2, kBlue, "Downloads go to the terminal's own directory. A file that is already"},
          {14, 2, kBlue, "there is kept: the new one gets a number added to its name."},
          {15, 2, kRed, "Uploads: type the file's drive, path and name, or Search for files."},
          {16, 2, kYellow, "Ctrl-X (or Esc) during a transfer cancels it."},
      },
      {9, 30},
  };
  return text;
}

const InfoWindowText& SearchPathInformationWindow() {
  static const InfoWindowText text{
      "Search for files  Information Window",
      {
          {2, 2, kBlue, "Buttons"},
          {5, 2, kBlue, "OK SEARCH CANCEL INFO  "},
          {6, 2, kRed, "OK      sends the file whose drive, path and name you typed"},
          {7, 2, kRed, "SEARCH  lets you browse the drives and pick files with the mouse"},
          {8, 2, kRed, "CANCEL  ends the upload: nothing is sent"},
          {9, 2, kRed, "INFO    this window"},
          {11, 2, kBlue, "Typing a path"},
          {12, 2, kRed, "Click on the field first, then type the whole name, for example"},
          {13, 2, kYellow, "C:\\TERMINAL\\FILENAME.ZIP"},
          {14, 2, kRed, "and click OK. A name that is not found is shown for three seconds,"},
          {15, 2, kRed, "then you can type it again."},
          {17, 2, kBlue, "Wildcards"},
          {18, 2, kRed, "Names with * or ? are not allowed here (FILENAME.* or *.* is invalid):"},
          {19, 2, kRed, "use SEARCH to send several files at once."},
          {20, 2, kBlue, "Searching"},
          {21, 2, kRed, "SEARCH asks for a file type (ZIP, LZH, ARC or ALL) and opens the"},
          {22, 2, kRed, "UPLOAD FILE SELECTOR. Every file you choose is copied to c:\\uptemp\\"},
          {23, 2, kRed, "and they are all sent together; the copies are deleted afterwards."},
          {24, 2, kBlue, "Drives"},
          {25, 2, kRed, "Each drive letter stands for a directory (drive.c and so on in"},
          {26, 2, kRed, "clickdeck.ini); A: and B: are floppy drives."},
      },
      {10, 16},
  };
  return text;
}

// The directory rows are put together from pieces. In rows 20 and 21 the mark stands in column 2
// and its text starts in column 3; in row 22 the mark and "name" fill columns 2 to 6, and the
// explanation follows at 8 after one blank.
const InfoWindowText& SearchSelectorInformationWindow() {
  // kMark is read while this is built, so the first call must not come from the initialiser of a
  // global in another file, which may run before kMark exists.
  static const InfoWindowText text{
      "Search for files  Information Window",
      {
          {2, 2, kBlue, "Buttons"},
          {5, 2, kBlue, "INFO CANCEL UPLODE CHANGEDRIVE  "},
          {6, 2, kRed, "INFO         this window"},
          {7, 2, kRed, "CANCEL       ends the upload: nothing is sent, and the files chosen"},
          {8, 2, kRed, "             so far are deleted from the temp directory c:\\uptemp\\"},
          {9, 2, kRed, "UPLODE       sends every file chosen so far (c:\\uptemp\\*.*)"},
          {11, 2, kRed, "CHANGEDRIVE  asks for a drive letter and lists that drive"},
          {12, 2, kBlue, "Choosing files"},
          {13, 2, kRed, "Double click on a file, then Ok copies it to the temp directory and"},
          {14, 2, kRed, "lists it under Files for Uplode at the right; Change picks another."},
          {15, 2, kRed, "Files for Uplode shows each file with its drive and path."},
          {17, 2, kYellow, "Xmodem sends one file: the upload starts after the first one."},
          {18, 2, kYellow, "The others start after 16 files, or when drive C runs short of space."},
          {19, 2, kBlue, "Directories (double click to go there)"},
          {20, 2, kRed, kMark},
          {20, 3, kRed, ". = move to root directory"},
          {21, 2, kRed, kMark},
          {21, 3, kRed, ".. = move back to previous directory"},
          {22, 2, kRed, kMark + "name"},
          {22, 8, kRed, "= directory"},
          {23, 2, kBlue, "The two rows at the top show the drive and directory you are in."},
          {24, 2, kBlue, "Long names show in their short DOS form (such as LONGNA~1.ZIP)"},
          {25, 2, kBlue, "and the copy in c:\\uptemp\\ is sent under that name."},
      },
      {10, 16},
  };
  return text;
}
