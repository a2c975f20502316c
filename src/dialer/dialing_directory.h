// The dialing directory DIALER.ZVX: thirty entries, one line each of 55
// characters and CR LF: the board name (20), the phone number (15), the
// password (15, scrambled) and the line speed (5), each padded with blanks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct DirectoryEntry {
  std::string BoardName, Phone, Password, BaudRate;  // at their full widths
};

constexpr int kDirectoryEntries = 30;
constexpr size_t kBoardNameWidth = 20, kPhoneWidth = 15, kPasswordWidth = 15, kBaudRateWidth = 5;
constexpr size_t kDirectoryLineWidth =
    kBoardNameWidth + kPhoneWidth + kPasswordWidth + kBaudRateWidth;
constexpr const char* kDirectoryFileName = "DIALER.ZVX";

// Entries 1 to 30 (element 0 unused).
using DirectoryTable = std::array<DirectoryEntry, kDirectoryEntries + 1>;

// Result codes of the load and the save.
constexpr int16_t kDirectoryDone = 0;
constexpr int16_t kDirectoryUnreadable = 1;  // load: 30 blank entries instead
constexpr int16_t kDirectoryNotSaved = 2;    // save: the file is as it was

// The entry of that number in memory (1 to 30).
DirectoryEntry& DirectoryEntryAt(int number);

// A field's text cut to its width or padded with blanks.
std::string FitField(const std::string& text, size_t width);
// Each byte XOR its key byte (the key repeated) XOR 128; its own inverse.
// An empty text or key stays as it is.
void ScramblePassword(std::string& text, const std::string& key);

// Reads the file into the 30 entries with the password_key setting. Lines
// end at LF (a CR before it is dropped); missing lines and columns give
// blanks, longer lines and further lines are ignored.
int16_t LoadDialingDirectory();
// Writes all 30 entries to a new file beside DIALER.ZVX and moves it over
// the old one, which keeps its permissions; on failure nothing changes on
// disk. After a load that could not read the file nothing is written.
int16_t SaveDialingDirectory();

// The file's contents and the entries, for the load, the save and the
// fuzzer.
DirectoryTable ParseDialingDirectory(const std::string& contents, const std::string& key);
std::string FormatDialingDirectory(const DirectoryTable& entries, const std::string& key);
