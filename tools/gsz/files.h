// The files of a transfer, found through the terminal's DOS names and drive
// mapping: what a send names (patterns included), where a receive writes.
#pragma once
#include <string>
#include <vector>

struct SendFile {
  std::string given;     // as the command line named it (or the pattern's match)
  std::string hostPath;  // the Linux file
  long long size = 0;
};

// The regular files the names stand for, in order; a pattern gives its
// matches in DOS order, possibly none. A name that is no file is reported
// in problems and left out.
std::vector<SendFile> ResolveSendFiles(const std::vector<std::string>& names,
                                       std::vector<std::string>& problems);

// Where an XMODEM receive of the DOS name writes: the Linux directory and a
// name there that no file has yet (the name, else name.0, name.1 ...).
// false with a message when the directory does not exist.
bool ReceiveTarget(const std::string& dosName, std::string& directory, std::string& leaf,
                   std::string& error);

// The regular files of a directory by name, with their inode, for telling
// what a receive added.
struct DirectoryEntry {
  std::string name;
  unsigned long long inode = 0;
  bool operator==(const DirectoryEntry& o) const = default;
};
std::vector<DirectoryEntry> RegularFiles(const std::string& directory);
// Files the sender cannot make programs: the execute bits of every file
// that is in `after` but not in `before` are cleared.
void ClearExecuteBits(const std::string& directory, const std::vector<DirectoryEntry>& before,
                      const std::vector<DirectoryEntry>& after);
