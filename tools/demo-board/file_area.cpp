/*
 * Lists the files on offer, writes the demo files and moves finished uploads into place. An upload
 * passes through MakeIncoming, which creates a hidden directory inside uploads, and then
 * KeepReceived, which links the regular files into uploads and removes that directory. No state is
 * kept between calls; everything is read from the disk each time.
 */
#include "file_area.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::vector<FileEntry> ListFiles(const std::string& directory) {
  std::vector<FileEntry> files;
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields no entries, so the result is an empty
  // list.
  for (const auto& entry : fs::directory_iterator(directory, ec)) {
    std::string name = entry.path().filename().string();
    std::error_code sizeError;
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(sizeError)) continue;
    auto size = entry.file_size(sizeError);
    if (!sizeError) files.push_back({name, static_cast<long long>(size)});
  }
  // Sorting comes before the cut, so the same first nine names are offered whatever order the
  // directory returns.
  std::sort(files.begin(), files.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  if (files.size() > kMaxListedFiles) files.resize(kMaxListedFiles);
  return files;
}

namespace {
bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A stream that failed to open or write stays failed, so this one check covers all three steps.
  return bool(out.flush());
}

// 64 KiB that a transfer must carry unchanged: every byte value, runs of the
// telnet IAC byte, CR NUL and CR LF pairs, ZMODEM's and flow control's bytes.
std::string TestData() {
  std::string data;
  for (int i = 0; i < 256; ++i) data += char(i);
  // The NUL is built separately because a string literal would end at it.
  data += std::string(64, '\xFF') + "\r\n\r" + std::string(1, '\0') + "\x18\x18\x11\x13\x91\x93";
  // The fixed start value gives the same bytes on every run.
  uint32_t state = 0x1CDC;
  while (data.size() < 65536) {
    state = state * 1103515245u + 12345u;
    data += char(state >> 23);
  }
  return data;
}

std::string ReadMe() {
  return "Clickdeck Demo BBS\r\n"
         "==================\r\n\r\n"
         "This file came to you from the demo board's file area with ZMODEM.\r\n"
         "TESTDATA.BIN holds every byte value; a transfer that changes any of\r\n"
         "them is not binary-clean. WELCOME.ANS is the board's welcome screen.\r\n";
}
}  // namespace

bool WriteBuiltInFiles(const std::string& directory) {
  CallerInfo caller{1, 1, true};
  return WriteFile(fs::path(directory) / "README.TXT", ReadMe()) &&
         WriteFile(fs::path(directory) / "TESTDATA.BIN", TestData()) &&
         WriteFile(fs::path(directory) / "WELCOME.ANS", WelcomeScreen(caller));
}

std::string MakeIncoming(const std::string& uploads) {
  std::string pattern = uploads + "/.incoming-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

namespace {
// Control bytes in a received name would reach screens and logs as commands.
std::string SafeName(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  return name;
}
}  // namespace

std::vector<FileEntry> KeepReceived(const std::string& incoming, const std::string& uploads) {
  std::vector<FileEntry> kept;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(incoming, ec)) {
    struct stat st {};
    std::string from = entry.path().string();
    std::string name = entry.path().filename().string();
    // lstat does not follow links, so a symbolic link is skipped, not kept as its target.
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || name.empty() || name[0] == '.')
      continue;
    // link() refuses an existing name, so two callers never overwrite each other.
    for (int n = 0; n < 1000; ++n) {
      // A taken A.ZIP becomes A.ZIP.1, then A.ZIP.2, up to .999.
      std::string target = SafeName(n == 0 ? name : name + "." + std::to_string(n));
      if (link(from.c_str(), (uploads + "/" + target).c_str()) == 0) {
        kept.push_back({target, static_cast<long long>(st.st_size)});
        break;
      }
      // Another name helps only when the first is taken; other errors would repeat.
      if (errno != EEXIST) break;
    }
  }
  // The kept files survive this, because their link in uploads remains.
  RemoveTree(incoming);
  return kept;
}

void RemoveTree(const std::string& directory) {
  std::error_code ec;
  fs::remove_all(directory, ec);
}
