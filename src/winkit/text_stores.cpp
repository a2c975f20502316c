/*
 * Holds the scroll windows' lines in memory, store by store, with the matching ownership marks in
 * Kit.TextOwner. InitScrollText sizes both together and must come before any line is written.
 * Reads outside a store give an empty text, while SetStoreLine indexes without a check.
 */
#include "winkit/text_stores.h"

#include <algorithm>

#include "winkit/windows.h"

namespace {
struct Stores {
  std::vector<std::vector<std::string>> lines;  // [store][line], from 1
};
Stores g;
const std::string kNoText;

bool StoreExists(int store) {
  return store >= 1 && store < static_cast<int>(g.lines.size());
}
}  // namespace

const std::string& ScrollText(int store, int line) {
  if (!StoreExists(store)) return kNoText;
  const std::vector<std::string>& lines = g.lines[static_cast<size_t>(store)];
  if (line < 1 || line >= static_cast<int>(lines.size())) return kNoText;
  return lines[static_cast<size_t>(line)];
}

void SetStoreLine(int store, int line, const std::string& text) {
  g.lines[static_cast<size_t>(store)][static_cast<size_t>(line)] = text;
}

void InitScrollText(int stores, int linesPerStore) {
  stores = std::max(0, stores);
  // Element 0 is a spare at both levels, so 4 stores of 500 lines make 5 vectors of 501 strings.
  g.lines.assign(stores + 1, std::vector<std::string>(std::max(0, linesPerStore) + 1));
  Kit.TextOwner.assign(stores + 1, -1);
}

void FreeScrollText(int store, int lineCount) {
  if (!StoreExists(store)) return;
  int lines = static_cast<int>(g.lines[static_cast<size_t>(store)].size()) - 1;
  for (int i = 1; i <= lineCount && i <= lines; ++i) SetStoreLine(store, i, "");
  Kit.TextOwner[static_cast<size_t>(store)] = -1;
}
