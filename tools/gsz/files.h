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

// Where an XMODEM receive of the DOS name is saved: the Linux directory
// and the name there (a free one is chosen when the file is placed). false
// with a message when the directory does not exist.
bool ReceiveTarget(const std::string& dosName, std::string& directory, std::string& leaf,
                   std::string& error);
