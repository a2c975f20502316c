/*
 * Rewrites the phone book by reading it whole, leaving out the lines of the two demo numbers and
 * appending fresh ones for the ports that are not 0. The file is replaced only when the resulting
 * text differs.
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

// Compares the whole first word, so a line for 555-01990 is not taken for a demo line.
bool IsDemoLine(const std::string& line) {
  std::istringstream words(line);
  std::string number;
  words >> number;
  for (const char* demo : {kDemoNumber, kSshDemoNumber})
    if (number == demo || number == Undashed(demo)) return true;
  return false;
}

// Both spellings of the number, pointed at the target.
std::string DemoLines(const std::string& number, const std::string& target) {
  return number + " " + target + "\n" + Undashed(number) + " " + target + "\n";
}
}  // namespace

bool PointDemoNumbers(const std::string& file, int port, int sshPort, std::string& error) {
  std::string old, kept;
  bool had = ReadWholeFile(file, old), dropped = false;
  std::istringstream lines(old);
  for (std::string line; std::getline(lines, line);) {
    if (IsDemoLine(line))
      dropped = true;
    else
      kept += line + "\n";
  }
  // Without this, a file lacking its final newline would be rewritten, since the loop above ends
  // each kept line with one.
  if (port == 0 && sshPort == 0 && !dropped) return true;
  if (port != 0) kept += DemoLines(kDemoNumber, "127.0.0.1:" + std::to_string(port));
  if (sshPort != 0) kept += DemoLines(kSshDemoNumber, "ssh://127.0.0.1:" + std::to_string(sshPort));
  if (had ? kept == old : kept.empty()) return true;
  if (ReplaceWholeFile(file, kept)) return true;
  error = "cannot write the phone book " + file;
  return false;
}
