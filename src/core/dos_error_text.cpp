/*
 * Looks up a DOS error code in one table that holds a separate wording for each kind of message,
 * and falls back to a general text.
 */
#include "core/dos_error_text.h"

#include "platform/disk.h"

namespace {
// One row a code; nullptr where a message has no words of its own for it.
struct DosErrorWords {
  // The three public functions each pick one of the text columns by member pointer, so a new code
  // needs a single row.
  uint16_t code;
  const char* phrase;
  const char* reason;
  const char* copyFailure;
};
constexpr DosErrorWords kWords[] = {
    {dos_error::kFileNotFound, "file not found", nullptr, "the file is no longer there"},
    {dos_error::kPathNotFound, "path not found", "Path not Found",
     "there is no temp directory c:\\uptemp\\"},
    {dos_error::kTooManyOpenFiles, nullptr, "Too Many Open Files", nullptr},
    {dos_error::kAccessDenied, "access denied", "Access Denied", "access was denied"},
    {dos_error::kNotSameDevice, "not the same device", nullptr, nullptr},
    {dos_error::kWriteProtected, "write protected", "Disk is Write Protected",
     "the disk is write protected"},
    {dos_error::kNotReady, "drive not ready", "Drive not Ready", "the drive is not ready"},
    {dos_error::kDiskFull, "disk full", "Disk is Full", "drive C is full"},
    {dos_error::kFailOnInt24, nullptr, nullptr, "the drive is not ready"},
};

// The words in that column for the code, or the fallback.
std::string Words(int code, const char* DosErrorWords::*column, const std::string& fallback) {
  // A row with nullptr in the chosen column counts as no match: kNotSameDevice has a phrase but no
  // reason, so DosErrorReason answers "Disk Error" while DosErrorPhrase answers "not the same
  // device".
  for (const DosErrorWords& row : kWords)
    if (row.code == code && row.*column) return row.*column;
  return fallback;
}

std::string Numbered(int code) {
  return "DOS error " + std::to_string(code);
}
}  // namespace

std::string DosErrorPhrase(int code) {
  return Words(code, &DosErrorWords::phrase, Numbered(code));
}

std::string DosErrorReason(int code) {
  return Words(code, &DosErrorWords::reason, "Disk Error");
}

std::string DosCopyFailure(int code) {
  return Words(code, &DosErrorWords::copyFailure, Numbered(code));
}
