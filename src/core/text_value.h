// Numbers and blanks in texts, by the terminal's one rule: leading blanks
// are skipped, an optional sign and the digits that follow are read, reading
// stops at the first other character, and a text without a number gives 0.
#pragma once
#include <cstdint>
#include <string>

int32_t TextValue(const std::string& text);
// The text without its leading blanks.
std::string TrimLeadingBlanks(const std::string& text);
// The text without its leading and trailing blanks.
std::string TrimBlanks(const std::string& text);
