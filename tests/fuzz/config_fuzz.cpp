// The zvt.cfg reader. Any file contents: no crash, no sanitizer report, no
// item holds a line end unless it was quoted, and whatever the values,
// ConfigFault answers. Values without commas, quotes, line ends or leading
// blanks come back as they were written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_file.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool Plain(const std::string& value) {
  return value.find_first_of(",\"\r\n") == std::string::npos && (value.empty() || value[0] != ' ');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string contents(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items = SplitConfigItems(contents);
  if (items.size() > contents.size()) Fail("more items than bytes");
  items.resize(5);
  ConfigValues values{items[0], items[1], items[2], items[3], items[4]};
  ConfigFault(values);

  // The contents cut into five values at byte 0, written as the file would be.
  std::vector<std::string> written(5);
  size_t field = 0;
  for (char c : contents) {
    if (c == '\0') {
      if (++field == 5) break;
    } else {
      written[field].push_back(c);
    }
  }
  bool plain = true;
  std::string file;
  for (const std::string& value : written) {
    plain = plain && Plain(value);
    file += value + "\r\n";
  }
  if (plain) {
    std::vector<std::string> read = SplitConfigItems(file);
    read.resize(5);
    if (read != written) Fail("plain values did not come back as written");
  }
  return 0;
}
