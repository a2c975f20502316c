#include "config/config_file.h"

#include <algorithm>
#include <cstdint>

#include "core/text_value.h"
#include "platform/disk.h"

namespace {
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Past one line end (CR LF, CR or LF).
size_t SkipLineEnd(const std::string& s, size_t i) {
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

// A file of up to 64 KB; the settings are a few short lines.
bool ReadWholeFile(const std::string& name, std::string& contents) {
  uint16_t handle = 0;
  if (DosOpen(name, 0, handle) != 0) return false;
  contents.clear();
  char buffer[512];
  uint16_t got = 0;
  bool ok = true;
  while (contents.size() < 65536) {
    if (DosRead(handle, buffer, sizeof buffer, got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    contents.append(buffer, got);
  }
  DosClose(handle);
  return ok;
}
}  // namespace

std::vector<std::string> SplitConfigItems(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::string item;
    if (i < s.size() && s[i] == '"') {
      size_t close = s.find('"', i + 1);
      if (close == std::string::npos) close = s.size();
      item = s.substr(i + 1, close - i - 1);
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
  if (!ReadWholeFile(kConfigFileName, contents)) return false;
  std::vector<std::string> items = SplitConfigItems(contents);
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
  if (number < 1 || number > 4) {
    if (port.empty()) return std::string(kConfigFileName) + " names no COM port";
    return std::string(kConfigFileName) + " names COM port \"" + port.substr(0, 8) +
           (port.size() > 8 ? "..." : "") + "\"; the port must be 1 to 4";
  }
  return "";
}

bool WriteConfigFile(const ConfigValues& values) {
  std::string contents;
  for (const std::string* line :
       {&values.speed, &values.port, &values.init, &values.reset, &values.name})
    contents += *line + "\r\n";
  uint16_t handle = 0;
  if (DosCreate(kConfigFileName, 0, handle) != 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < contents.size();) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(contents.size() - done, 4096));
    uint16_t written = 0;
    ok = DosWrite(handle, contents.data() + done, chunk, written) == 0 && written == chunk;
    done += written;
  }
  return DosClose(handle) == 0 && ok;
}
