// Any file contents as DIALER.ZVX: no crash, no sanitizer report, every
// field at its width, and the file written from the entries reads back as
// the same entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialer/dialing_directory.h"

namespace {
const std::string kKey = "ZvK24";

void Fail(const char* what, int entry) {
  std::fprintf(stderr, "%s (entry %d)\n", what, entry);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string contents(reinterpret_cast<const char*>(data), size);
  DirectoryTable entries = ParseDialingDirectory(contents, kKey);
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    const DirectoryEntry& e = entries[static_cast<size_t>(n)];
    if (e.BoardName.size() != kBoardNameWidth || e.Phone.size() != kPhoneWidth ||
        e.Password.size() != kPasswordWidth || e.BaudRate.size() != kBaudRateWidth)
      Fail("a field is not at its width", n);
  }
  std::string written = FormatDialingDirectory(entries, kKey);
  if (written.size() != kDirectoryEntries * (kDirectoryLineWidth + 2)) Fail("wrong file size", 0);
  DirectoryTable again = ParseDialingDirectory(written, kKey);
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    const DirectoryEntry& a = entries[static_cast<size_t>(n)];
    const DirectoryEntry& b = again[static_cast<size_t>(n)];
    if (a.BoardName != b.BoardName || a.Phone != b.Phone || a.Password != b.Password ||
        a.BaudRate != b.BaudRate)
      Fail("the written file reads back differently", n);
  }
  return 0;
}
