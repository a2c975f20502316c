// Downloads and uploads: the protocol windows and the command lines that run
// the outside transfer program (gsz) while the terminal waits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Protocol codes.
constexpr int16_t kNoProtocol = 0, kXmodem = 1, kYmodem = 2, kZmodem = 3;

// The "Down Protocol" and "Send Protocol" windows. On return the code is 0
// (Cancel) to 3, and the words hold the command words of the last protocol
// button pressed (unchanged when none was).
void SelectDownProtocol(std::string& words, int16_t& protocol);
void SelectSendProtocol(std::string& words, int16_t& protocol);

// One gsz receive, or nothing when cancelled. The port and speed texts lose
// their leading blanks for good.
void DownloadFiles(std::string& portText, std::string& speedText);
// A ZMODEM receive that the board began: the same command line, program and
// screen as DOWN, Zmodem and Ok.
void ZmodemDownload(std::string& portText, std::string& speedText);
// One gsz send of a typed path and/or the files copied into the temp
// directory (emptied afterwards), or nothing when cancelled. Back in the start drive
// and directory before the program runs and at the end.
void UploadFiles(std::string& speedText, std::string& portText, const std::string& startDirectory,
                 const std::string& startDrive);

// The narrow window in which a protocol or a file type is chosen: the
// title, "Select", a button a caption from relative row firstRow on, two
// rows apart, and the divider. Answers the buttons' control numbers; stops
// the terminal when the window cannot open.
std::vector<int> OpenSelectWindow(const std::string& title,
                                  const std::vector<std::string>& captions, int firstRow);
// The choice, under the divider.
void ShowSelection(const std::string& text);
