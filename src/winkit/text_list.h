// A list of texts numbered from a lower bound, as the kit's callers dimension
// them: the kit takes lists that start at 1 and ends the program on any other.
#pragma once
#include <string>
#include <vector>

struct TextList {
  int lower = 1;
  std::vector<std::string> items;

  int LBound() const { return lower; }
  int UBound() const { return lower + static_cast<int>(items.size()) - 1; }
  bool Has(int i) const { return i >= LBound() && i <= UBound(); }
  std::string& operator()(int i) { return items[static_cast<size_t>(i - lower)]; }
  const std::string& operator()(int i) const { return items[static_cast<size_t>(i - lower)]; }
  // REDIM list(first TO last): every element empty.
  void Redim(int first, int last) {
    lower = first;
    items.assign(last >= first ? static_cast<size_t>(last - first + 1) : 0, std::string());
  }
};

// A 1-based list of the given texts.
inline TextList MakeTextList(std::vector<std::string> texts) {
  return TextList{1, std::move(texts)};
}
