/*
 * Parses the text after "AT" into an ordered list of steps, and turns result codes and rates into
 * the numbers and words a terminal sees. HayesRead loops over ReadCommand, which passes one shared
 * Reader to a helper for the command's family; the Outcome that comes back says whether to go on,
 * end the line or fail. Settings are written to the caller's profile during reading, while
 * dialling, answering and hanging up are only queued. So a setting late in a line is already in
 * force when the caller carries out an earlier step.
 */
#include "platform/serialport/modem/hayes.h"

#include <cctype>

namespace {
// A cursor over one command line. It holds a reference, so the string must outlive it, and Next
// may be called only while AtEnd is false.
struct Reader {
  const std::string& text;
  size_t pos = 0;
  bool AtEnd() const { return pos >= text.size(); }
  char Next() { return static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos++]))); }
  // Digits that follow, or `fallback` when there are none; -1 when too big.
  int Number(int fallback) {
    if (AtEnd() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return fallback;
    long value = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      value = value * 10 + (text[pos++] - '0');
      // Held at 9999 so that a long run of digits cannot overflow, while the rest of the run is
      // still consumed. S0=123456 yields 9999, which the range check then refuses.
      if (value > 9999) value = 9999;
    }
    return static_cast<int>(value);
  }
  void SkipBlanks() {
    while (!AtEnd() && text[pos] == ' ') ++pos;
  }
};

bool InRange(int v, int low, int high) {
  return v >= low && v <= high;
}

std::string ThreeDigits(int v) {
  std::string s = std::to_string(v);
  // v may have at most three digits, or the subtraction wraps. The uint8_t registers give 0 to
  // 255, so 7 becomes 007.
  return std::string(3 - s.size(), '0') + s;
}

std::string ProfileText(const HayesProfile& p) {
  std::string text = std::string("E") + (p.echo ? "1" : "0") + " Q" + (p.quiet ? "1" : "0") + " V" +
                     (p.verbose ? "1" : "0") + " X" + std::to_string(p.resultSet) + " &C" +
                     std::to_string(p.dcd) + " &D" + std::to_string(p.dtr) + " &K" +
                     std::to_string(p.flow) + " &S" + std::to_string(p.dsr);
  for (int r = 0; r <= sreg::kGuard; ++r)
    text += " S" + std::to_string(r) + ":" + ThreeDigits(p.s[r]);
  return text;
}

// S registers: Sn=v, Sn?, Sn (selects n), S=v, S?.
bool ReadRegister(Reader& r, HayesProfile& p, HayesLine& out) {
  // The selection lasts from line to line: S7 alone selects register 7, and a later S=30 finds no
  // digits, falls back to 7 and sets that register.
  int n = r.Number(p.selected);
  if (!InRange(n, 0, sreg::kCount - 1)) return false;
  p.selected = n;
  r.SkipBlanks();
  if (r.AtEnd()) return true;
  char c = r.text[r.pos];
  if (c == '?') {
    ++r.pos;
    out.steps.push_back({HayesStep::kInfo, ThreeDigits(p.s[n])});
  } else if (c == '=') {
    ++r.pos;
    int v = r.Number(0);
    // Checked before the cast, which would turn 256 into 0.
    if (!InRange(v, 0, 255)) return false;
    p.s[n] = static_cast<uint8_t>(v);
  }
  return true;
}

bool ReadAmpersand(Reader& r, HayesProfile& p, HayesLine& out) {
  if (r.AtEnd()) return false;
  char c = r.Next();
  // A missing digit counts as 0, so &D means &D0.
  int n = r.Number(0);
  switch (c) {
    case 'C':
      if (!InRange(n, 0, 1)) return false;
      p.dcd = n;
      return true;
    case 'D':
      if (!InRange(n, 0, 3)) return false;
      p.dtr = n;
      return true;
    case 'F':
      if (n != 0) return false;
      // Replaces the whole profile, the selected register included, so it also undoes settings
      // made earlier on the line: E0&F leaves echo on.
      p = HayesProfile();
      return true;
    case 'K':
      if (!InRange(n, 0, 6)) return false;
      p.flow = n;
      return true;
    case 'S':
      if (!InRange(n, 0, 1)) return false;
      p.dsr = n;
      return true;
    case 'V':
      out.steps.push_back({HayesStep::kInfo, ProfileText(p)});
      return n == 0;
    case 'W':
    case 'Y':
      return InRange(n, 0, 1);  // one profile only, nothing to store
    default:
      return false;
  }
}

std::string InfoText(int n) {
  switch (n) {
    case 0:
      return "9600";
    case 3:
      return "Clickdeck virtual modem V.32 9600, TCP line";
    case 4:
      return "AT commands: A D E H I L M O Q S V X Z &C &D &F &K &S &V &W";
    default:
      return "";
  }
}
}  // namespace

// Registers not named here stay 0 from the array's initializer.
HayesProfile::HayesProfile() {
  s[sreg::kAutoAnswer] = 0;
  s[sreg::kEscape] = '+';
  s[sreg::kCr] = 13;
  s[sreg::kLf] = 10;
  s[sreg::kBackspace] = 8;
  s[6] = 2;
  s[sreg::kCarrierWait] = 50;
  s[8] = 2;
  s[9] = 6;
  s[10] = 14;
  s[11] = 95;
  s[sreg::kGuard] = 50;
}

namespace {
// kLineEnds stops the reading without an error; the text after that command is ignored.
enum class Outcome { kGoOn, kLineEnds, kError };

Outcome Check(bool valid) {
  return valid ? Outcome::kGoOn : Outcome::kError;
}

// A, O and Z: what follows them on the line is not read.
Outcome ReadEnding(char c, int n, HayesLine& out) {
  switch (c) {
    case 'A':
      out.steps.push_back({HayesStep::kAnswer, ""});
      return Outcome::kLineEnds;
    case 'O':
      if (!InRange(n, 0, 1)) return Outcome::kError;
      out.steps.push_back({HayesStep::kOnline, ""});
      return Outcome::kLineEnds;
    default:  // 'Z'
      if (!InRange(n, 0, 1)) return Outcome::kError;
      out.steps.push_back({HayesStep::kReset, ""});
      return Outcome::kLineEnds;
  }
}

// E, V, Q and X: the profile's switches.
Outcome ReadSwitch(char c, int n, HayesProfile& p) {
  // Tested before anything is stored, so a refused value leaves the profile as it was.
  if (!InRange(n, 0, c == 'X' ? 4 : 1)) return Outcome::kError;
  switch (c) {
    case 'E':
      p.echo = n == 1;
      break;
    case 'V':
      p.verbose = n == 1;
      break;
    case 'Q':
      p.quiet = n == 1;
      break;
    default:  // 'X'
      p.resultSet = n;
      break;
  }
  return Outcome::kGoOn;
}

// H and I, and the commands that a TCP line has no use for but that a
// modem string may hold (B, N, Y, L, M, P, T, W).
Outcome ReadOther(char c, int n, HayesLine& out) {
  switch (c) {
    case 'H':
      if (!InRange(n, 0, 1)) return Outcome::kError;
      // H1 is accepted but queues nothing.
      if (n == 0) out.steps.push_back({HayesStep::kHangUp, ""});
      return Outcome::kGoOn;
    case 'I': {
      if (!InRange(n, 0, 9)) return Outcome::kError;
      std::string text = InfoText(n);
      if (!text.empty()) out.steps.push_back({HayesStep::kInfo, text});
      return Outcome::kGoOn;
    }
    case 'B':
    case 'N':
    case 'Y':
      return Check(InRange(n, 0, 1));
    case 'L':
    case 'M':
      return Check(InRange(n, 0, 3));
    case 'P':
    case 'T':
      return Outcome::kGoOn;  // pulse or tone: the line is TCP either way
    case 'W':
      return Check(InRange(n, 0, 2));
    default:
      return Outcome::kError;
  }
}

// One command of the line.
Outcome ReadCommand(Reader& r, HayesProfile& p, HayesLine& out) {
  char c = r.Next();
  switch (c) {
    case 'D':
      // Copied from the text itself and not through Next, so a host name keeps its case. The rest
      // of the line belongs to the dial string.
      out.steps.push_back({HayesStep::kDial, r.text.substr(r.pos)});
      return Outcome::kLineEnds;
    case 'S':
      return Check(ReadRegister(r, p, out));
    case '&':
      return Check(ReadAmpersand(r, p, out));
    default:
      break;
  }
  // D, S and & are dealt with above because they read their own arguments; taking a number first
  // would swallow the start of D5551234.
  int n = r.Number(0);
  switch (c) {
    case 'A':
    case 'O':
    case 'Z':
      return ReadEnding(c, n, out);
    case 'E':
    case 'V':
    case 'Q':
    case 'X':
      return ReadSwitch(c, n, p);
    default:
      return ReadOther(c, n, out);
  }
}
}  // namespace

// Stops at the first error but keeps the steps and settings before it: E0J turns echo off and then
// sets error. An empty line gives no steps and no error, so a bare AT is answered with OK.
HayesLine HayesRead(const std::string& line, HayesProfile& p) {
  HayesLine out;
  Reader r{line};
  while (true) {
    r.SkipBlanks();
    if (r.AtEnd()) return out;
    Outcome outcome = ReadCommand(r, p, out);
    if (outcome == Outcome::kLineEnds) return out;
    if (outcome == Outcome::kError) {
      out.error = true;
      return out;
    }
  }
}

int HayesReportedCode(int code, int x) {
  // Below X3 a busy line (7) is reported as NO CARRIER (3).
  if (code == result::kBusy || code == result::kNoAnswer) return x >= 3 ? code : result::kNoCarrier;
  // X3 knows BUSY but not NO DIALTONE, so this is not a simple threshold.
  if (code == result::kNoDialtone) return (x == 2 || x == 4) ? code : result::kNoCarrier;
  return code;
}

std::string HayesResultText(int code) {
  switch (code) {
    case 0:
      return "OK";
    case 1:
      return "CONNECT";
    case 2:
      return "RING";
    case 3:
      return "NO CARRIER";
    case 4:
      return "ERROR";
    case 5:
      return "CONNECT 1200";
    case 6:
      return "NO DIALTONE";
    case 7:
      return "BUSY";
    case 8:
      return "NO ANSWER";
    case 10:
      return "CONNECT 2400";
    case 11:
      return "CONNECT 4800";
    case 12:
      return "CONNECT 9600";
    default:
      return "ERROR";
  }
}

int HayesConnectCode(int rate, int x) {
  // X0 never tells the rate. At other settings 300 has no code of its own and also ends as plain
  // CONNECT.
  if (x == 0) return result::kConnect;
  switch (rate) {
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    default:
      return result::kConnect;
  }
}

int HayesConnectRate(double dteRate) {
  int rate = 300;
  // The rates ascend, so the last one that fits wins. The 0.5 forgives a fractional DTE rate:
  // 2399.7 gives 2400. 19200 gives 9600, and anything slower than 1200 gives 300.
  for (int r : {1200, 2400, 4800, 9600})
    if (dteRate + 0.5 >= r) rate = r;
  return rate;
}
