// Any bytes as a dial address and as a board list: no crash, no sanitizer
// report; an address that is read is written back as one that reads the
// same; a list reads back as itself once written; and a listed board's
// address survives the export and the import (as its entry in a list).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_list.h"
#include "platform/dial_address.h"

namespace {
[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

bool Same(const DialAddress& a, const DialAddress& b) {
  return a.kind == b.kind && a.user == b.user && a.host == b.host && a.port == b.port;
}

void CheckAddress(const DialAddress& a, const std::string& text) {
  if (a.host.empty() || a.port < 1 || a.port > 65535) Fail("an address without host or port", text);
  std::string written = FormatDialAddress(a);
  DialAddress again;
  if (!ParseDialAddress(written, again) || !Same(a, again))
    Fail("the written address reads back differently", written);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  DialAddress address;
  if (ParseDialAddress(text, address)) CheckAddress(address, text);

  std::vector<ListedBoard> boards = ParseBoardList(text);
  std::string written = FormatBoardList(boards);
  if (ParseBoardList(written) != boards) Fail("the written list reads back differently", written);
  for (const ListedBoard& board : boards) {
    DialAddress a;
    std::string why;
    if (!ListedAddress(board, a, why)) {
      if (why.empty()) Fail("a board left out without a reason", board.name);
      continue;
    }
    CheckAddress(a, board.address);
    DialAddress back;
    if (!ListedAddress(BoardFor(board.name, a, board.password), back, why) || !Same(a, back))
      Fail("an exported board's address reads back differently", FormatDialAddress(a));
  }
  return 0;
}
