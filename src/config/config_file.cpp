/*
 * Loads, checks and saves five settings held as text. Reading splits the file into items and
 * assigns them purely by position, so a blank line counts as an empty value. Checking is a
 * separate call that returns the first fault as a message, or an empty string when there is none.
 * Writing puts out one value per line in the order the reader expects.
 */
#include "config/config_file.h"

#include <cstdint>

#include "core/text_file.h"
#include "core/text_value.h"
#include "serial/port_control.h"

namespace {
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Past one line end (CR LF, CR or LF).
size_t SkipLineEnd(const std::string& s, size_t i) {
  // CR LF is one end but LF LF is two, so a blank line yields an empty item.
  if (i < s.size() && s[i] == '\r') ++i;
  if (i < s.size() && s[i] == '\n') ++i;
  return i;
}

// Past the comma or the line end that ends an item.
size_t SkipSeparator(const std::string& s, size_t i) {
  while (i < s.size() && s[i] != ',' && !IsLineEnd(s[i])) ++i;
  if (i < s.size() && s[i] == ',') return i + 1;
  return SkipLineEnd(s, i);
}

// A speed as a message shows it: the five characters of the longest.
std::string Shown(const std::string& speed) {
  return speed.size() > 5 ? speed.substr(0, 5) + "..." : speed;
}

// Digits alone (blanks around them aside), naming a speed the port takes.
bool IsLineSpeed(const std::string& text) {
  std::string digits = TrimBlanks(text);
  // At most five digits: 19200 goes on to the port's own check, 115200 is refused here.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return PortTakesSpeed(TextValue(digits));
}
}  // namespace

// Blanks before an item are dropped, those after an unquoted one kept. Quotes protect commas:
// 2400, "a,b" gives the two items 2400 and a,b.
std::vector<std::string> SplitConfigItems(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::string item;
    if (i < s.size() && s[i] == '"') {
      size_t close = s.find('"', i + 1);
      // Without a closing quote the item takes the rest of the text, line ends included.
      if (close == std::string::npos) close = s.size();
      item = s.substr(i + 1, close - i - 1);
      // Anything between the closing quote and the next separator is skipped.
      i = SkipSeparator(s, close < s.size() ? close + 1 : close);
    } else {
      size_t end = i;
      while (end < s.size() && s[end] != ',' && !IsLineEnd(s[end])) ++end;
      item = s.substr(i, end - i);
      i = SkipSeparator(s, end);
    }
    items.push_back(item);
  }
  return items;
}

bool ReadConfigFile(ConfigValues& values) {
  std::string contents;
  // On failure the caller's values stay as they were.
  if (!ReadTextFile(kConfigFileName, contents)) return false;
  std::vector<std::string> items = SplitConfigItems(contents);
  // Pads a short file with empty items and drops extras, so the five indexes below exist.
  items.resize(5);
  values = ConfigValues{items[0], items[1], items[2], items[3], items[4]};
  return true;
}

std::string ConfigFault(const ConfigValues& values) {
  const std::string* all[] = {&values.speed, &values.port, &values.init, &values.reset,
                              &values.name};
  bool empty = true;
  for (const std::string* value : all) empty = empty && value->empty();
  if (empty) return std::string(kConfigFileName) + " is empty";
  const std::string& port = values.port;
  int32_t number = TextValue(port);
  if (port.empty()) return std::string(kConfigFileName) + " names no COM port";
  if (number < 1 || number > 4) {
    std::string shown = port.size() > 3 ? port.substr(0, 3) + "..." : port;
    return std::string(kConfigFileName) + ": port \"" + shown + "\" is not 1 to 4";
  }
  if (!IsLineSpeed(values.speed))
    return std::string(kConfigFileName) + ": no line speed \"" + Shown(TrimBlanks(values.speed)) +
           "\"";
  return "";
}

bool WriteConfigFile(const ConfigValues& values) {
  std::string contents;
  for (const std::string* line :
       {&values.speed, &values.port, &values.init, &values.reset, &values.name})
    contents += *line + "\r\n";
  return WriteTextFile(kConfigFileName, contents);
}
