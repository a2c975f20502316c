/*
 * Turns the text of a dial command into the host to connect to. CleanDialString strips the text
 * first; LookUpDialString then scans the phone book for an exact entry, falls back on the first
 * entry with the same digits, and last takes the string itself as a host. The file is read again
 * for each lookup, so no state is kept between calls.
 */
#include "platform/serialport/modem/phonebook.h"

#include <cctype>
#include <cstdio>

namespace {
constexpr long kLargestFile = 1 << 20;
constexpr size_t kLongestLine = 1024;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The digits of a telephone number, or "" when it holds anything but
// digits and the usual punctuation.
std::string Digits(const std::string& number) {
  // 555-1234 and (555)1234 both give 5551234 and so match each other.
  std::string digits;
  for (char c : number) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#')
      digits.push_back(c);
    else if (c != '-' && c != '(' && c != ')' && c != ' ' && c != ',' && c != '/' && c != '+')
      return "";
  }
  return digits;
}

// A bare number such as 5551234 has none of these, so when unlisted it fails instead of being
// tried as a host.
bool LooksLikeHost(const std::string& s) {
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '[')
      return true;
  return false;
}

std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(start, end - start + 1);
}
}  // namespace

std::string CleanDialString(const std::string& afterD) {
  std::string s;
  for (char c : afterD)
    if (c != ' ') s.push_back(c);
  // Blanks are already gone, so "T 555-1234;" ends up as "555-1234".
  if (!s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'P' || s[0] == 'p')) s.erase(0, 1);
  while (!s.empty() && s.back() == ';') s.pop_back();
  return s;
}

bool LookUpDialString(const std::string& path, const std::string& dialString, std::string& target) {
  std::string wanted = Lower(dialString);
  std::string wantedDigits = Digits(dialString);
  std::string byDigits;
  if (FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r")) {
    char buffer[kLongestLine + 2];
    while (std::ftell(f) < kLargestFile && std::fgets(buffer, sizeof buffer, f)) {
      std::string line = buffer;
      if (line.size() > kLongestLine) {  // skip the rest of an over-long line
        while (line.back() != '\n' && std::fgets(buffer, sizeof buffer, f)) line = buffer;
        continue;
      }
      line = Trim(line);
      if (line.empty() || line[0] == '#') continue;
      size_t blank = line.find_first_of(" \t");
      if (blank == std::string::npos) continue;
      std::string number = line.substr(0, blank), host = Trim(line.substr(blank));
      if (Lower(number) == wanted) {
        std::fclose(f);
        target = host;
        return true;
      }
      // The scan goes on after a match by digits, because a later exact entry still wins. An empty
      // wantedDigits is left out, or a host name could match an entry that yields no digits
      // either.
      if (byDigits.empty() && !wantedDigits.empty() && Digits(number) == wantedDigits)
        byDigits = host;
    }
    std::fclose(f);
  }
  if (!byDigits.empty()) {
    target = byDigits;
    return true;
  }
  if (LooksLikeHost(dialString)) {
    target = dialString;
    return true;
  }
  return false;
}
