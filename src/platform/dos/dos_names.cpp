// DOS names of Linux entries: 8.3 names, short aliases and wildcards.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dos/disk_internal.h"

namespace {
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters DOS allows in a name besides letters and digits.
bool IsDosNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80 || u <= ' ') return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Name and extension halves: split at the last dot, except for "." and ".."
// and a dot that starts the name.
void SplitHalves(const std::string& name, std::string& base, std::string& ext) {
  size_t dot = name.rfind('.');
  if (name == "." || name == ".." || dot == std::string::npos || dot == 0) {
    base = name;
    ext.clear();
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

bool HalfMatches(const std::string& pattern, const std::string& name) {
  size_t length = std::max(pattern.size(), name.size());
  for (size_t i = 0; i < length; ++i) {
    char p = i < pattern.size() ? pattern[i] : '\0';
    char n = i < name.size() ? name[i] : '\0';
    if (p == '*') return true;
    if (p == '?') continue;
    if (UpperAscii(p) != UpperAscii(n)) return false;
  }
  return true;
}

// Up to `limit` characters of a name half as an alias shows them: blanks and
// dots dropped, characters DOS does not take replaced by '_'.
std::string AliasPart(const std::string& part, size_t limit) {
  std::string out;
  for (char c : part) {
    if (out.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    out.push_back(IsDosNameChar(c) ? UpperAscii(c) : '_');
  }
  return out;
}

std::string MakeAlias(const std::string& hostName, int number) {
  std::string name = hostName;
  name.erase(0, name.find_first_not_of('.'));
  size_t dot = name.rfind('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string tail = "~" + std::to_string(number);
  base = AliasPart(base, tail.size() < 8 ? 8 - tail.size() : 0);
  if (base.empty()) base = "_";
  ext = AliasPart(ext, 3);
  return base + tail + (ext.empty() ? "" : "." + ext);
}
}  // namespace

std::string DosUpper(std::string s) {
  for (char& c : s) c = UpperAscii(c);
  return s;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return DosUpper(a) == DosUpper(b);
}

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool FitsDos83(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;  // "name." is not a DOS name
  for (char c : base + ext)
    if (!IsDosNameChar(c)) return false;
  return true;
}

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "." || pattern == "..") return pattern == name;
  std::string patternBase, patternExt, base, ext;
  SplitHalves(pattern, patternBase, patternExt);
  SplitHalves(name, base, ext);
  return HalfMatches(patternBase, base) && HalfMatches(patternExt, ext);
}

std::vector<DosDirEntry> ListDosNames(const std::string& hostDirectory) {
  std::vector<DosDirEntry> entries;
  if (DIR* dir = opendir(hostDirectory.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back({name, ""});
    }
    closedir(dir);
  }
  std::sort(entries.begin(), entries.end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.hostName < b.hostName; });

  // Names that fit 8.3 keep them, those already upper case first; the
  // others (and the losers of a clash such as "a.txt" beside "A.TXT") get
  // the first free alias in name order.
  std::set<std::string> taken;
  auto claim = [&](bool upperOnly) {
    for (DosDirEntry& e : entries) {
      if (!e.dosName.empty() || !FitsDos83(e.hostName)) continue;
      std::string upper = DosUpper(e.hostName);
      if ((upperOnly && upper != e.hostName) || taken.count(upper)) continue;
      taken.insert(upper);
      e.dosName = upper;
    }
  };
  claim(true);
  claim(false);
  for (DosDirEntry& e : entries) {
    if (!e.dosName.empty()) continue;
    for (int n = 1;; ++n) {
      std::string alias = MakeAlias(e.hostName, n);
      if (taken.insert(alias).second) {
        e.dosName = alias;
        break;
      }
    }
  }
  return entries;
}
