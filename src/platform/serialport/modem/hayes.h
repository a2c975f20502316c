// Internal: the virtual modem's AT command set: the profile (E, V, Q, X, &C,
// &D, &K, &S and the S registers) and the reading of one command line.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sreg {
constexpr int kAutoAnswer = 0, kRings = 1, kEscape = 2, kCr = 3, kLf = 4, kBackspace = 5,
              kCarrierWait = 7, kGuard = 12;
constexpr int kCount = 40;
}  // namespace sreg

struct HayesProfile {
  HayesProfile();  // the factory profile
  bool echo = true, verbose = true, quiet = false;
  int resultSet = 4;  // X
  int dtr = 2;        // &D: 0 ignore, 1 command mode, 2 hang up, 3 reset
  int dcd = 1;        // &C: 0 always on, 1 follows the carrier
  int dsr = 0;        // &S: 0 always on, 1 while connected
  // &K: 0 none, 3 RTS/CTS, 4 XON/XOFF from the terminal. A telnet board does
  // not act on XOFF, so the modem does: XON/XOFF is the factory setting.
  int flow = 4;
  std::array<uint8_t, sreg::kCount> s{};
  int selected = 0;  // the S register a bare "?" or "=" refers to
};

struct HayesStep {
  enum Kind { kInfo, kHangUp, kReset, kDial, kAnswer, kOnline } kind;
  std::string text;  // kInfo: the line to show; kDial: the dial string
};

struct HayesLine {
  std::vector<HayesStep> steps;  // in order; kDial, kAnswer, kOnline end the line
  bool error = false;            // after the steps before it
};

// Reads the text after "AT", changing the profile as the commands say.
HayesLine HayesRead(const std::string& line, HayesProfile& profile);

// Result codes: the numeric code as the X setting reports it, and its text.
namespace result {
constexpr int kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4, kNoDialtone = 6,
              kBusy = 7, kNoAnswer = 8;
}
int HayesReportedCode(int code, int resultSet);
std::string HayesResultText(int code);
// CONNECT for a connection at `rate` bits per second.
int HayesConnectCode(int rate, int resultSet);
// The connect rate for a DTE rate: the fastest of 300..9600 not above it.
int HayesConnectRate(double dteRate);
