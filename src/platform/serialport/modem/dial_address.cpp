#include "platform/dial_address.h"

#include <cctype>

#include "platform/serialport/net_dial.h"

namespace {
constexpr size_t kLongestName = 255;  // of a host or a user

struct Scheme {
  LineKind kind;
  const char* name;
  int port;
};
constexpr Scheme kSchemes[] = {
    {LineKind::kTelnet, "telnet", 23},
    {LineKind::kRaw, "raw", 23},
    {LineKind::kSsh, "ssh", 22},
    {LineKind::kRlogin, "rlogin", 513},
};

const Scheme& SchemeOf(LineKind kind) {
  for (const Scheme& s : kSchemes)
    if (s.kind == kind) return s;
  // A kind that is not in the table gets the first entry, so telnet has to stay first.
  return kSchemes[0];
}

// Bytes that may stand in a user name or a host: printable, no blank, and
// none of the address's own separators.
bool Plain(const std::string& text) {
  for (unsigned char c : text)
    if (c <= ' ' || c >= 127 || c == '/' || c == '@' || c == '\\') return false;
  return true;
}
}  // namespace

int DefaultPort(LineKind kind) {
  return SchemeOf(kind).port;
}

const char* SchemeName(LineKind kind) {
  return SchemeOf(kind).name;
}

bool SchemeKind(const std::string& scheme, LineKind& kind) {
  std::string lower;
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Scheme& s : kSchemes)
    if (lower == s.name) {
      kind = s.kind;
      return true;
    }
  return false;
}

bool ParseDialAddress(const std::string& text, DialAddress& address) {
  DialAddress read;
  std::string rest = text;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    if (!SchemeKind(rest.substr(0, scheme), read.kind)) return false;
    rest.erase(0, scheme + 3);
  }
  // The first @ ends the user. In a@b@host the rest is b@host, which Plain then refuses.
  size_t at = rest.find('@');
  if (at != std::string::npos) {
    read.user = rest.substr(0, at);
    // An address such as @host is refused, not read as one without a user.
    if (read.user.empty()) return false;
    rest.erase(0, at + 1);
  }
  if (!Plain(read.user) || !Plain(rest)) return false;
  if (read.user.find(':') != std::string::npos) return false;  // no password in an address
  if (!ParseHostPort(rest, DefaultPort(read.kind), read.host, read.port)) return false;
  if (read.host.find_first_of("[]") != std::string::npos) return false;
  if (read.host.size() > kLongestName || read.user.size() > kLongestName) return false;
  address = read;
  return true;
}

std::string FormatDialAddress(const DialAddress& address) {
  std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  std::string user = address.user.empty() ? "" : address.user + "@";
  return std::string(SchemeName(address.kind)) + "://" + user + host + ":" +
         std::to_string(address.port);
}
