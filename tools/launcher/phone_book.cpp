/*
 * Rewrites the phone book by dropping its demo lines and, for a nonzero port, appending fresh ones
 * at the end.
 */
#include "phone_book.h"

#include <sstream>

#include "files.h"

namespace {
std::string Undashed(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c != '-') digits += c;
  return digits;
}

// Only the first word counts, so a demo number later in a line does not match.
bool IsDemoLine(const std::string& line) {
  std::istringstream words(line);
  std::string number;
  words >> number;
  return number == kDemoNumber || number == Undashed(kDemoNumber);
}
}  // namespace

bool PointDemoNumber(const std::string& file, int port, std::string& error) {
  std::string old, kept;
  bool had = ReadWholeFile(file, old), changed = false;
  std::istringstream lines(old);
  for (std::string line; std::getline(lines, line);) {
    if (IsDemoLine(line))
      changed = true;
    else
      kept += line + "\n";
  }
  // Leaving here spares an untouched file a rewrite that could add a final newline.
  if (port == 0 && !changed) return true;
  if (port != 0) {
    std::string target = " 127.0.0.1:" + std::to_string(port) + "\n";
    kept += kDemoNumber + target + Undashed(kDemoNumber) + target;
  }
  if (had && kept == old) return true;
  if (ReplaceWholeFile(file, kept)) return true;
  error = "cannot write the phone book " + file;
  return false;
}
