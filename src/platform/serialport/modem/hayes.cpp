#include "platform/serialport/modem/hayes.h"

#include <cctype>

namespace {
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
    if (!InRange(v, 0, 255)) return false;
    p.s[n] = static_cast<uint8_t>(v);
  }
  return true;
}

bool ReadAmpersand(Reader& r, HayesProfile& p, HayesLine& out) {
  if (r.AtEnd()) return false;
  char c = r.Next();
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

HayesLine HayesRead(const std::string& line, HayesProfile& p) {
  HayesLine out;
  Reader r{line};
  auto fail = [&out] {
    out.error = true;
    return out;
  };
  while (true) {
    r.SkipBlanks();
    if (r.AtEnd()) return out;
    char c = r.Next();
    if (c == 'D') {
      out.steps.push_back({HayesStep::kDial, line.substr(r.pos)});
      return out;
    }
    if (c == 'S') {
      if (!ReadRegister(r, p, out)) return fail();
      continue;
    }
    if (c == '&') {
      if (!ReadAmpersand(r, p, out)) return fail();
      continue;
    }
    int n = r.Number(0);
    switch (c) {
      case 'A':
        out.steps.push_back({HayesStep::kAnswer, ""});
        return out;
      case 'O':
        if (!InRange(n, 0, 1)) return fail();
        out.steps.push_back({HayesStep::kOnline, ""});
        return out;
      case 'Z':
        if (!InRange(n, 0, 1)) return fail();
        out.steps.push_back({HayesStep::kReset, ""});
        return out;  // the rest of the line is not read
      case 'E':
        if (!InRange(n, 0, 1)) return fail();
        p.echo = n == 1;
        break;
      case 'V':
        if (!InRange(n, 0, 1)) return fail();
        p.verbose = n == 1;
        break;
      case 'Q':
        if (!InRange(n, 0, 1)) return fail();
        p.quiet = n == 1;
        break;
      case 'X':
        if (!InRange(n, 0, 4)) return fail();
        p.resultSet = n;
        break;
      case 'H':
        if (!InRange(n, 0, 1)) return fail();
        if (n == 0) out.steps.push_back({HayesStep::kHangUp, ""});
        break;
      case 'I': {
        if (!InRange(n, 0, 9)) return fail();
        std::string text = InfoText(n);
        if (!text.empty()) out.steps.push_back({HayesStep::kInfo, text});
        break;
      }
      case 'B':
      case 'N':
      case 'Y':
        if (!InRange(n, 0, 1)) return fail();
        break;
      case 'L':
      case 'M':
        if (!InRange(n, 0, 3)) return fail();
        break;
      case 'P':
      case 'T':
        break;  // pulse or tone: the line is TCP either way
      case 'W':
        if (!InRange(n, 0, 2)) return fail();
        break;
      default:
        return fail();
    }
  }
}

int HayesReportedCode(int code, int x) {
  if (code == result::kBusy || code == result::kNoAnswer) return x >= 3 ? code : result::kNoCarrier;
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
  for (int r : {1200, 2400, 4800, 9600})
    if (dteRate + 0.5 >= r) rate = r;
  return rate;
}
