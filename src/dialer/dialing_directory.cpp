#include "dialer/dialing_directory.h"

#include <algorithm>
#include <vector>

#include "core/text_file.h"
#include "platform/disk.h"
#include "platform/settings.h"

namespace {
// Written first, then moved over the directory.
constexpr const char* kNewFileName = "DIALER.$$$";

struct DirectoryState {
  DirectoryTable entries;
  // The last load found no file it could read: the blank entries must not
  // replace whatever is there.
  bool unread = false;
};
DirectoryState g;

const std::string& PasswordKey() {
  return PlatformSettings().passwordKey;
}

// The first 55 bytes of each of the first 30 lines. A line ends at LF; the
// CR in front of it goes with it, a CR anywhere else is data.
std::vector<std::string> SplitLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size() && lines.size() < kDirectoryEntries) {
    size_t end = contents.find('\n', start);
    size_t next = end == std::string::npos ? contents.size() : end + 1;
    if (end == std::string::npos) end = contents.size();
    if (end > start && contents[end - 1] == '\r') --end;
    lines.push_back(contents.substr(start, std::min(end - start, kDirectoryLineWidth)));
    start = next;
  }
  return lines;
}

std::string Columns(const std::string& line, size_t first, size_t width) {
  return first < line.size() ? line.substr(first, width) : std::string();
}

DirectoryEntry EntryFromLine(const std::string& line, const std::string& key) {
  DirectoryEntry e;
  e.BoardName = FitField(Columns(line, 0, kBoardNameWidth), kBoardNameWidth);
  e.Phone = FitField(Columns(line, kBoardNameWidth, kPhoneWidth), kPhoneWidth);
  // The key starts again at the password's first column; the blanks that
  // pad a short line are plain.
  std::string password = Columns(line, kBoardNameWidth + kPhoneWidth, kPasswordWidth);
  ScramblePassword(password, key);
  e.Password = FitField(password, kPasswordWidth);
  e.BaudRate =
      FitField(Columns(line, kDirectoryLineWidth - kBaudRateWidth, kBaudRateWidth), kBaudRateWidth);
  return e;
}
}  // namespace

DirectoryEntry& DirectoryEntryAt(int number) {
  // Element 0 takes a number outside 1..30, so that a stray one harms no entry.
  if (number < 1 || number > kDirectoryEntries) number = 0;
  return g.entries[static_cast<size_t>(number)];
}

std::string FitField(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

void ScramblePassword(std::string& text, const std::string& key) {
  if (key.empty()) return;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^
                                static_cast<uint8_t>(key[i % key.size()]) ^ 0x80);
}

DirectoryTable ParseDialingDirectory(const std::string& contents, const std::string& key) {
  std::vector<std::string> lines = SplitLines(contents);
  lines.resize(kDirectoryEntries);
  DirectoryTable table;
  for (int n = 1; n <= kDirectoryEntries; ++n)
    table[static_cast<size_t>(n)] = EntryFromLine(lines[static_cast<size_t>(n - 1)], key);
  return table;
}

std::string FormatDialingDirectory(const DirectoryTable& entries, const std::string& key) {
  std::string contents;
  for (int n = 1; n <= kDirectoryEntries; ++n) {
    const DirectoryEntry& e = entries[static_cast<size_t>(n)];
    std::string password = FitField(e.Password, kPasswordWidth);
    ScramblePassword(password, key);
    contents += FitField(e.BoardName, kBoardNameWidth) + FitField(e.Phone, kPhoneWidth) + password +
                FitField(e.BaudRate, kBaudRateWidth) + "\r\n";
  }
  return contents;
}

int16_t LoadDialingDirectory() {
  std::string contents;
  bool read = ReadTextFile(kDirectoryFileName, contents);
  g.entries = ParseDialingDirectory(read ? contents : std::string(), PasswordKey());
  g.unread = !read;
  return read ? kDirectoryDone : kDirectoryUnreadable;
}

int16_t SaveDialingDirectory() {
  if (g.unread) return kDirectoryNotSaved;
  std::string contents = FormatDialingDirectory(g.entries, PasswordKey());
  if (WriteTextFile(kNewFileName, contents) &&
      DosReplaceFile(kNewFileName, kDirectoryFileName) == 0)
    return kDirectoryDone;
  DosDelete(kNewFileName);
  return kDirectoryNotSaved;
}
