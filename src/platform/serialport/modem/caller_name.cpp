/*
 * Works out a login name in two tries: the fifth value of the configuration file in the given
 * directory, then the account the process runs under. CallerName finds the file, reads it up to a
 * size limit, picks out the value and strips it to printable text. A missing file, an unreadable
 * one and one with too few values all come out as an empty string, and that is what brings in the
 * second try.
 */
#include "platform/serialport/modem/caller_name.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>

namespace {
constexpr size_t kLargestConfig = 65536;
constexpr size_t kLongestName = 64;

bool LineEnd(char c) {
  return c == '\r' || c == '\n';
}

// zvt.cfg as the terminal names it, found without regard to case.
std::string ConfigPath(const std::string& directory) {
  std::string found;
  if (DIR* d = opendir(directory.c_str())) {
    // The first match in directory order wins when several names differ only in case.
    while (dirent* e = readdir(d))
      if (strcasecmp(e->d_name, "zvt.cfg") == 0) {
        found = directory + "/" + e->d_name;
        break;
      }
    closedir(d);
  }
  return found;
}

// Bytes a login name may hold: no control bytes.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (c >= 32 && c != 127 && out.size() < kLongestName) out += static_cast<char>(c);
  size_t end = out.find_last_not_of(' ');
  return end == std::string::npos ? "" : out.substr(0, end + 1);
}

std::string LoginName() {
  passwd entry{}, *found = nullptr;
  char buffer[4096];
  // getpwuid_r also returns 0 when there is no entry, with found left null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
    return found->pw_name;
  return "guest";
}
}  // namespace

std::string FifthConfigValue(const std::string& s) {
  size_t i = 0;
  std::string item;
  // For 1,2,3,4,"AL, B",6 the fifth pass gives AL, B: the comma inside the quotes does not split
  // it.
  for (int n = 0; n < 5 && i < s.size(); ++n) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t end;
    if (i < s.size() && s[i] == '"') {
      end = s.find('"', i + 1);
      // Without a closing quote the value runs to the end of the contents.
      if (end == std::string::npos) end = s.size();
      item = s.substr(i + 1, end - i - 1);
      if (end < s.size()) ++end;
    } else {
      end = i;
      while (end < s.size() && s[end] != ',' && !LineEnd(s[end])) ++end;
      item = s.substr(i, end - i);
    }
    // Past the comma or the line end that ends the value.
    while (end < s.size() && s[end] != ',' && !LineEnd(s[end])) ++end;
    if (end < s.size() && s[end] == ',') {
      i = end + 1;
    } else {
      // CR LF is taken as one line end; as two it would add an empty value and shift the count.
      if (end < s.size() && s[end] == '\r') ++end;
      if (end < s.size() && s[end] == '\n') ++end;
      i = end;
    }
    // Only the fifth value may survive the loop, so contents that end sooner give an empty string.
    if (n < 4) item.clear();
  }
  return item;
}

std::string CallerName(const std::string& directory) {
  std::string path = ConfigPath(directory), contents;
  if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while (contents.size() < kLargestConfig && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      contents.append(buffer, n);
    std::fclose(f);
  }
  std::string name = Printable(FifthConfigValue(contents));
  return name.empty() ? LoginName() : name;
}
