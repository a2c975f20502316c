// Find first / find next into the disk transfer area.
//
// As on DOS the search lives in the transfer area's first 21 bytes: byte 0
// the drive (1 = A), 1-11 the pattern in FCB form, 12 the search
// attributes, 13-16 the search's serial number and 17-20 the next entry.
// The entries themselves are taken when the search starts and kept for the
// last few searches.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos/disk_internal.h"

namespace {

struct FoundEntry {
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  std::string name;
};
struct Search {
  uint32_t serial = 0;
  std::vector<FoundEntry> entries;
};
constexpr uint32_t kSearches = 8;

struct Find {
  uint8_t defaultDta[128];  // the program's own area until it sets one
  uint8_t* dta = defaultDta;
  std::array<Search, kSearches> searches;
  uint32_t nextSerial = 1;
};
Find g;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void WriteEntry(const FoundEntry& e) {
  g.dta[21] = e.attributes;
  Put16(g.dta + 22, e.time);
  Put16(g.dta + 24, e.date);
  Put32(g.dta + 26, e.size);
  std::memset(g.dta + 30, 0, 13);
  std::memcpy(g.dta + 30, e.name.data(), std::min<size_t>(e.name.size(), 12));
}

// The pattern as DOS keeps it in a search: 8 + 3 characters, "*" filled
// out with "?".
void WriteFcbPattern(uint8_t* out, const std::string& pattern) {
  std::memset(out, ' ', 11);
  size_t dot = pattern.rfind('.');
  std::string base = DosUpper(pattern.substr(0, dot));
  std::string ext = dot == std::string::npos ? "" : DosUpper(pattern.substr(dot + 1));
  auto fill = [](uint8_t* field, const std::string& half, size_t width) {
    for (size_t i = 0; i < width && i < half.size(); ++i) {
      if (half[i] == '*') {
        std::memset(field + i, '?', width - i);
        return;
      }
      field[i] = static_cast<uint8_t>(half[i]);
    }
  };
  fill(out, base, 8);
  fill(out + 8, ext, 3);
}

// Hidden, system and directory entries only when the search asks for them.
bool Wanted(uint8_t attributes, uint16_t search) {
  uint8_t special = attributes & (dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory);
  return (special & ~search) == 0;
}

FoundEntry EntryFor(const struct stat& st, uint8_t attributes, const std::string& name) {
  FoundEntry e{attributes, 0, 0, 0, name};
  DosPackTime(st.st_mtime, e.time, e.date);
  if (!(attributes & dos_attr::kDirectory))
    e.size = static_cast<uint32_t>(std::min<uint64_t>(st.st_size, 0xFFFFFFFFu));
  return e;
}

std::vector<FoundEntry> Collect(const ResolvedPath& directory, const std::string& pattern,
                                uint16_t search) {
  std::vector<FoundEntry> found;
  struct stat st {};
  if (!directory.isRoot && stat(directory.hostPath.c_str(), &st) == 0)
    for (const char* dots : {".", ".."})
      if (Wanted(dos_attr::kDirectory, search) && DosWildcardMatch(pattern, dots))
        found.push_back(EntryFor(st, dos_attr::kDirectory, dots));
  std::vector<DosDirEntry> entries = ListDosNames(directory.hostPath);
  std::sort(entries.begin(), entries.end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.dosName < b.dosName; });
  for (const DosDirEntry& e : entries) {
    if (!DosWildcardMatch(pattern, e.dosName) && !DosWildcardMatch(pattern, e.hostName)) continue;
    std::string path = directory.hostPath + (directory.hostPath == "/" ? "" : "/") + e.hostName;
    if (stat(path.c_str(), &st) != 0) continue;  // a link that leads nowhere
    uint8_t attributes = DosAttributes(st, path, e.hostName);
    if (Wanted(attributes, search)) found.push_back(EntryFor(st, attributes, e.dosName));
  }
  return found;
}
}  // namespace

void DosSetDta(uint8_t* area) {
  g.dta = area ? area : g.defaultDta;
}
uint8_t* DosGetDta() {
  return g.dta;
}

void DiskFindReset() {
  g.dta = g.defaultDta;
  g.searches = {};
}

uint16_t DosFindFirst(const std::string& pattern, uint16_t attributes) {
  std::string text = pattern.substr(0, pattern.find('\0'));
  size_t cut = text.find_last_of("\\/:");
  std::string leaf = cut == std::string::npos ? text : text.substr(cut + 1);
  std::string directoryPart = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  ResolvedPath directory;
  if (uint16_t error = ResolveDosPath(directoryPart, directory)) return DiskFail(error);
  struct stat st {};
  if (leaf.empty() || !directory.leafExists || stat(directory.hostPath.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return DiskFail(dos_error::kPathNotFound);
  // A search for the volume label alone finds none: the drives have no label.
  std::vector<FoundEntry> found;
  if (attributes != dos_attr::kVolume) found = Collect(directory, leaf, attributes);
  if (found.empty()) return DiskFail(dos_error::kNoMoreFiles);

  uint32_t serial = g.nextSerial++;
  Search& s = g.searches[serial % kSearches];
  s.serial = serial;
  s.entries = std::move(found);
  g.dta[0] = static_cast<uint8_t>(directory.drive + 1);
  WriteFcbPattern(g.dta + 1, leaf);
  g.dta[12] = static_cast<uint8_t>(attributes);
  Put32(g.dta + 13, serial);
  Put32(g.dta + 17, 1);
  WriteEntry(s.entries[0]);
  return 0;
}

uint16_t DosFindNext() {
  uint32_t serial = Get32(g.dta + 13), next = Get32(g.dta + 17);
  const Search& s = g.searches[serial % kSearches];
  if (serial == 0 || s.serial != serial || next >= s.entries.size())
    return DiskFail(dos_error::kNoMoreFiles);
  WriteEntry(s.entries[next]);
  Put32(g.dta + 17, next + 1);
  return 0;
}
