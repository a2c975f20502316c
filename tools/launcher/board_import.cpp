/*
 * Merges a board list into the dialing directory and the phone book, and writes the directory out
 * again as a list. An import works in memory first: it notes which addresses are already dialled
 * and which numbers are taken, then gives each new board the next free entry and number. Both
 * files are written at the end, so a failure before that leaves them as they were. The directory
 * behind DirectoryEntryAt is shared state that LoadDialingDirectory must fill before anything else
 * looks at it. An export resolves each entry's number to an address and writes the boards that
 * have one.
 */
#include "board_import.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "board_list.h"
#include "dialer/dialing_directory.h"
#include "files.h"

namespace {
constexpr size_t kLargestList = 16 << 20;
// Goes into the entry as it stands, while the other three fields pass through FitField.
constexpr const char* kSpeed = " 9600";
constexpr int kFirstNumber = 1001, kLastNumber = 9999;  // 555-1001 and on

std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// Numbers are compared by digits alone, so "555-1001" and "5551001" count as the same.
std::string Digits(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// An entry with as little as a speed or a password left in it is not free, so an import does not
// overwrite it.
bool Free(const DirectoryEntry& e) {
  return Trim(e.BoardName).empty() && Trim(e.Phone).empty() && Trim(e.Password).empty() &&
         Trim(e.BaudRate).empty();
}

// A name as the directory holds it: printable ASCII, each other character
// (a UTF-8 sequence) a '?', control bytes dropped, cut to its width.
std::string DirectoryName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // UTF-8 continuation bytes (0x80 to 0xBF) match neither branch, so the two bytes C3 A9 give
    // one '?' and not two.
    if (c >= 32 && c < 127)
      out += static_cast<char>(c);
    else if (c >= 0xC0)
      out += '?';
  }
  // The inner Trim keeps leading blanks from using up the width; the outer one drops a blank that
  // the cut leaves at the end.
  return Trim(Trim(out).substr(0, kBoardNameWidth));
}

// Passwords take the characters 32 to 127, at most 15 of them.
bool Storable(const std::string& password) {
  if (password.size() > kPasswordWidth) return false;
  for (unsigned char c : password)
    if (c < 32 || c > 127) return false;
  return true;
}

// "Name": why, for the list of boards left out.
void Leave(std::vector<std::string>& left, const std::string& name, const std::string& why) {
  // Unlike DirectoryName this turns each odd byte into a '?', control bytes too, so the name
  // cannot send control codes to the user's terminal.
  std::string shown;
  for (unsigned char c : name) shown += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
  left.push_back("\"" + shown + "\": " + why);
}

void PrintLeft(const char* heading, const std::vector<std::string>& left) {
  if (left.empty()) return;
  std::printf("clickdeck: %s:\n", heading);
  for (const std::string& line : left) std::printf("  %s\n", line.c_str());
}

// The address an entry dials, "" when its number leads nowhere.
std::string EntryAddress(const DirectoryEntry& e, const std::string& phoneBook, DialAddress& a) {
  std::string target;
  if (Trim(e.Phone).empty() || !LookUpDialString(phoneBook, Trim(e.Phone), target) ||
      !ParseDialAddress(target, a))
    return "";
  // ImportBoards formats the listed boards' addresses with the same function, which is what lets
  // the two be compared as plain strings.
  return FormatDialAddress(a);
}

// The numbers the phone book and the directory use, by their digits.
std::set<std::string> NumbersInUse(const std::string& book) {
  std::set<std::string> used;
  size_t start = 0;
  while (start < book.size()) {
    size_t end = book.find('\n', start);
    if (end == std::string::npos) end = book.size();
    std::string line = book.substr(start, end - start);
    start = end + 1;
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // The number ends at the first blank or tab: "555-1001 bbs.example.org" gives "5551001". A
    // line without one is taken whole.
    used.insert(Digits(line.substr(first, line.find_first_of(" \t", first) - first)));
  }
  // An entry's number may be missing from the phone book and is still taken. Blank entries add "",
  // which no candidate number equals.
  for (int n = 1; n <= kDirectoryEntries; ++n) used.insert(Digits(DirectoryEntryAt(n).Phone));
  return used;
}

// The insert both tests and reserves the number, so a later call with the same set cannot return
// it again. "" means that 1001 to 9999 are all taken.
std::string NextNumber(std::set<std::string>& used) {
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    std::string number = "555-" + std::to_string(n);
    if (used.insert(Digits(number)).second) return number;
  }
  return "";
}
}  // namespace

int ImportBoards(const std::string& listFile, const std::string& phoneBook) {
  std::string list, book;
  if (!ReadWholeFile(listFile, list) || list.size() > kLargestList) {
    std::fprintf(stderr, "clickdeck: cannot read the board list %s\n", listFile.c_str());
    return 1;
  }
  if (LoadDialingDirectory() != kDirectoryDone) {
    std::fprintf(stderr, "clickdeck: cannot read %s; nothing was imported\n", kDirectoryFileName);
    return 1;
  }
  ReadWholeFile(phoneBook, book);  // a missing phone book is an empty one
  std::vector<ListedBoard> boards = ParseBoardList(list);

  std::map<std::string, int> dialled;  // address -> the entry that dials it
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    DialAddress a;
    std::string address = EntryAddress(DirectoryEntryAt(n), phoneBook, a);
    // When two entries dial the same address, emplace keeps the lower one, and that is the entry
    // the message names.
    if (!address.empty()) dialled.emplace(address, n);
  }
  std::set<std::string> used = NumbersInUse(book);
  std::vector<std::string> left;
  std::string lines;
  int added = 0, first = 0, last = 0, entry = 1;
  for (const ListedBoard& board : boards) {
    std::string name = DirectoryName(board.name), why;
    DialAddress a;
    if (name.empty()) {
      Leave(left, board.name, "no name");
      continue;
    }
    if (!ListedAddress(board, a, why)) {
      Leave(left, board.name, why);
      continue;
    }
    std::string address = FormatDialAddress(a);
    // Boards added earlier in this run are in the map too, so a list that names an address twice
    // adds it once.
    if (auto known = dialled.find(address); known != dialled.end()) {
      Leave(left, board.name,
            "already in the directory (entry " + std::to_string(known->second) + ")");
      continue;
    }
    while (entry <= kDirectoryEntries && !Free(DirectoryEntryAt(entry))) ++entry;
    // The search for a free entry never goes back: an entry filled below has a name and so is no
    // longer Free. NextNumber is asked only when there is an entry, so no number is reserved in
    // vain.
    std::string number = entry <= kDirectoryEntries ? NextNumber(used) : "";
    if (number.empty()) {
      Leave(left, board.name,
            entry <= kDirectoryEntries ? "no phone number left" : "no free entry in the directory");
      continue;
    }
    bool keepsPassword = Storable(board.password);
    // The board is still imported, with an empty password; the note is why the final heading says
    // "left out or changed".
    if (!keepsPassword)
      Leave(left, board.name,
            "imported without its password (more than 15 characters, or "
            "characters a password cannot hold)");
    DirectoryEntryAt(entry) = {FitField(name, kBoardNameWidth), FitField(number, kPhoneWidth),
                               FitField(keepsPassword ? board.password : "", kPasswordWidth),
                               kSpeed};
    dialled.emplace(address, entry);
    lines += number + " " + address + "\n";
    if (first == 0) first = entry;
    last = entry;
    ++added;
  }

  if (added > 0) {
    // Without this the first new number would be glued to the end of a last line that has no
    // newline.
    if (!book.empty() && book.back() != '\n') book += '\n';
    // Until here the new entries exist in memory alone. A failed phone book returns before the
    // directory is saved, so no saved entry gets a number that the book lacks.
    if (!ReplaceWholeFile(phoneBook, book + lines)) {
      std::fprintf(stderr, "clickdeck: cannot write the phone book %s; nothing was imported\n",
                   phoneBook.c_str());
      return 1;
    }
    if (SaveDialingDirectory() != kDirectoryDone) {
      std::fprintf(stderr, "clickdeck: cannot write %s; nothing was imported\n",
                   kDirectoryFileName);
      return 1;
    }
  }
  std::printf("clickdeck: %d of %zu boards added to %s", added, boards.size(), kDirectoryFileName);
  // The range may span entries that were in use before: filling 3 and 7 prints "entries 3 to 7".
  if (added > 0)
    std::printf(" (entries %d to %d), their numbers to %s", first, last, phoneBook.c_str());
  std::printf("\n");
  PrintLeft("left out or changed", left);
  return 0;
}

int ExportBoards(const std::string& listFile, const std::string& phoneBook) {
  if (LoadDialingDirectory() != kDirectoryDone) {
    std::fprintf(stderr, "clickdeck: cannot read %s\n", kDirectoryFileName);
    return 1;
  }
  std::vector<ListedBoard> boards;
  std::vector<std::string> left;
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    const DirectoryEntry& e = DirectoryEntryAt(n);
    // Free entries are skipped silently, while one with any field filled but no address is
    // reported.
    if (Free(e)) continue;
    DialAddress a;
    if (EntryAddress(e, phoneBook, a).empty()) {
      Leave(left, Trim(e.BoardName), "no address for its number \"" + Trim(e.Phone) + "\"");
      continue;
    }
    boards.push_back(BoardFor(Trim(e.BoardName), a, Trim(e.Password)));
  }
  if (!ReplaceWholeFile(listFile, FormatBoardList(boards), 0600)) {
    std::fprintf(stderr, "clickdeck: cannot write %s\n", listFile.c_str());
    return 1;
  }
  std::printf("clickdeck: %zu boards written to %s\n", boards.size(), listFile.c_str());
  PrintLeft("left out", left);
  return 0;
}
