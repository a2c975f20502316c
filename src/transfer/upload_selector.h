// What an upload sends: a typed path, or files picked in the upload file
// selector and copied into the temp directory c:\uptemp\.
#pragma once
#include <cstdint>
#include <string>

#include "winkit/text_list.h"

inline const std::string kTempDirectory = "c:\\uptemp\\";
inline const std::string kTempPattern = "c:\\uptemp\\*.*";

enum class UploadOutcome { kCancelled, kTypedPath, kLaunch };

struct UploadChoice {
  UploadOutcome outcome = UploadOutcome::kCancelled;
  std::string path;          // kTypedPath: the path as typed, without outer blanks
  bool filesCopied = false;  // a file was copied into the temp directory
};

// Runs the path window (and, through Search, the file selector) for the
// protocol chosen.
UploadChoice ChooseUploadFiles(int16_t protocol);

// "Enter Drive Path & Filename": asks again until OK names a file that
// exists (kTyped, with the path), or Search or Cancel is pushed.
enum class PathAnswer { kTyped, kSearch, kCancel };
PathAnswer AskUploadPath(std::string& path);

// The selector's lines for the current directory: directories as the mark
// (character 16) and the name, "." and ".." included; files whose last three
// characters match the pattern's type (all for "*.*"); in byte order; one
// empty line when nothing is left.
TextList BuildFileList(const std::string& pattern);
