/*
 * Reads decimal numbers out of text and strips blanks; only the space character counts as blank,
 * not tabs.
 */
#include "core/text_value.h"

int32_t TextValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at every digit also keeps the next multiplication within 64 bits. The sign comes
    // later, so the lowest result is -2147483647.
    if (value > INT32_MAX) value = INT32_MAX;  // saturate rather than wrap
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string TrimLeadingBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimBlanks(const std::string& text) {
  std::string trimmed = TrimLeadingBlanks(text);
  // For an empty text npos + 1 wraps to 0, and erasing from 0 is harmless.
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  return trimmed;
}
