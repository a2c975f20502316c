// Any command line through the virtual modem's AT command reader, from the
// factory profile and from the profile the line before left: no crash, no
// sanitizer report, and the profile stays within the ranges its commands
// allow.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/serialport/modem/hayes.h"

namespace {
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckProfile(const HayesProfile& p) {
  if (p.selected < 0 || p.selected >= sreg::kCount) Fail("selected register out of range");
  if (p.resultSet < 0 || p.resultSet > 4) Fail("X out of range");
  if (p.dtr < 0 || p.dtr > 3 || p.dcd < 0 || p.dcd > 1 || p.dsr < 0 || p.dsr > 1)
    Fail("&D, &C or &S out of range");
  if (p.flow < 0 || p.flow > 6) Fail("&K out of range");
}

void CheckLine(const HayesLine& line) {
  for (size_t i = 0; i < line.steps.size(); ++i) {
    HayesStep::Kind kind = line.steps[i].kind;
    bool ends =
        kind == HayesStep::kDial || kind == HayesStep::kAnswer || kind == HayesStep::kOnline;
    if (ends && i + 1 != line.steps.size()) Fail("a step after one that ends the line");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Lines split at carriage returns, read one after another as the modem
  // reads them.
  HayesProfile profile;
  size_t at = 0;
  do {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    HayesLine line = HayesRead(text.substr(at, end - at), profile);
    CheckLine(line);
    CheckProfile(profile);
    for (int code = 0; code <= 8; ++code)
      HayesResultText(HayesReportedCode(code, profile.resultSet));
    at = end + 1;
  } while (at <= text.size());
  return 0;
}
