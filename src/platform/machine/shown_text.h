// Internal: outside text (a file's, the environment's, a board's) as a
// message or the trace may show it: bytes that are not printable ASCII
// become \xNN, so none reaches a terminal as a control sequence or starts a
// line of its own.
#pragma once
#include <string>
#include <string_view>

inline std::string ShownText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  return shown;
}
