/*
 * Splits lrzsz's output into pieces at CR or LF and turns each into at most one event. Feed takes
 * chunks cut anywhere, since partial_ carries an unfinished piece to the next call; Finish hands
 * over a last piece that had no line end. Piece tests the known forms in order and the first match
 * wins, so the silent forms must stand before the catch-all message.
 */
#include "lrzsz_report.h"

#include <cstdio>
#include <cstring>

namespace {
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "D/ T" or "D" after a prefix: done and total (-1 when not given).
bool Counts(const std::string& text, const char* prefix, long long& done, long long& total) {
  if (!StartsWith(text, prefix)) return false;
  const char* rest = text.c_str() + std::strlen(prefix);
  total = -1;
  // One number is enough: " 1024/ 4096" sets both, while " 1024" leaves total at -1. Without a
  // number the line is no count and goes on to the later tests.
  return std::sscanf(rest, " %lld/ %lld", &done, &total) >= 1;
}
}  // namespace

std::vector<ReportEvent> LrzszReport::Feed(const std::string& bytes) {
  std::vector<ReportEvent> events;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      // CR followed by LF yields an empty second piece, which Piece ignores.
      Piece(partial_, events);
      partial_.clear();
    } else if (partial_.size() < 4096) {
      // Beyond 4096 characters the rest of a piece is dropped until the next line end, which
      // bounds the memory.
      partial_.push_back(c);
    }
  }
  return events;
}

std::vector<ReportEvent> LrzszReport::Finish() {
  std::vector<ReportEvent> events;
  Piece(partial_, events);
  partial_.clear();
  return events;
}

void LrzszReport::Piece(std::string piece, std::vector<ReportEvent>& events) {
  // A receiver's greeting runs into what follows it on the same line.
  for (const char* greeting : {"rz waiting to receive.", "rb waiting to receive."}) {
    size_t at = piece.find(greeting);
    if (at != std::string::npos) piece.erase(at, std::strlen(greeting));
  }
  std::string text = Trimmed(piece);
  if (text.empty()) return;
  long long done = 0, total = -1, blocks = 0;
  char name[1024];
  if (text == "Sending:") {
    // the end of a YMODEM batch
  } else if (StartsWith(text, "Sending: ") || StartsWith(text, "Receiving: ")) {
    // Cutting at the first colon keeps a name that has colons of its own whole.
    std::string file = Trimmed(text.substr(text.find(':') + 1));
    if (!file.empty()) events.push_back({ReportEvent::kFileStart, file});
  } else if (std::sscanf(text.c_str(), "Sending %1023[^,], %lld blocks", name, &blocks) == 2) {
    // An XMODEM block is 128 bytes, so 12 blocks give a total of 1536. The width 1023 in the
    // format leaves room in name for the terminator.
    events.push_back({ReportEvent::kFileStart, name, -1, blocks * 128});
  } else if (StartsWith(text, "rx: ready to receive ")) {
    events.push_back({ReportEvent::kFileStart, Trimmed(text.substr(21))});
  } else if (Counts(text, "Bytes Sent:", done, total) ||
             Counts(text, "Bytes received:", done, total)) {
    events.push_back({ReportEvent::kProgress, "", done, total});
  } else if (Counts(text, "Xmodem sectors/kbytes sent:", done, total) ||
             Counts(text, "Ymodem sectors/kbytes sent:", done, total)) {
    // The first number counts sectors and the second kilobytes: "8/ 1k" becomes 1024 bytes done.
    // The second is no file size, so the total is left unknown.
    events.push_back({ReportEvent::kProgress, "", done * 128, -1});
  } else if (StartsWith(text, "Blocks received:")) {
    events.push_back({ReportEvent::kBlocks});
  } else if (text == "Transfer complete") {
    events.push_back({ReportEvent::kComplete});
  } else if (text == "Transfer incomplete") {
    events.push_back({ReportEvent::kIncomplete});
  } else if (text == "Skipped" || text.find("skipped") != std::string::npos) {
    events.push_back({ReportEvent::kSkipped, text});
  } else if (StartsWith(text, "mode:") || StartsWith(text, "zmanag=") ||
             StartsWith(text, "zconv=") || StartsWith(text, "rx 0.") || StartsWith(text, "sx 0.") ||
             StartsWith(text, "rz 0.") || StartsWith(text, "sz 0.") || StartsWith(text, "rb 0.") ||
             StartsWith(text, "sb 0.") || StartsWith(text, "free(): ")) {
    // lrzsz's own chatter, and the C library's words as lrzsz aborts on a
    // write that failed (the reason is told from the outcome)
  } else {
    events.push_back({ReportEvent::kMessage, text});
  }
}
