// What the virtual modem dials, for the modem and for the programs that
// write its phone book (the launcher's board-list import):
// [scheme://][user@]host[:port] with the schemes telnet (the default), raw
// (plain TCP), ssh and rlogin.
#pragma once
#include <string>

enum class LineKind { kTelnet, kRaw, kSsh, kRlogin };

struct DialAddress {
  LineKind kind = LineKind::kTelnet;
  std::string user;  // "": the caller's name
  std::string host;  // a name, an IPv4 address or an IPv6 address (no brackets)
  int port = 23;
};

// 23, 23, 22 and 513.
int DefaultPort(LineKind kind);
// "telnet", "raw", "ssh", "rlogin".
const char* SchemeName(LineKind kind);
// The scheme's kind, without regard to case; false for one it does not know.
bool SchemeKind(const std::string& scheme, LineKind& kind);

// False for an unknown scheme, an empty host, a port that is not 1..65535,
// or a byte that has no place in an address (blanks, control bytes, '/',
// a second '@').
bool ParseDialAddress(const std::string& text, DialAddress& address);
// The address as ParseDialAddress reads it back, always with its scheme and
// port ("ssh://sysop@bbs.example.org:22", "telnet://[::1]:2323").
std::string FormatDialAddress(const DialAddress& address);

// The address a dial string stands for: the phone book's entry for a number
// (matched as written without regard to case, or by its digits), or the
// dial string itself when it is no number. False for a number the book does
// not list or a book that cannot be read.
bool LookUpDialString(const std::string& phonebookPath, const std::string& dialString,
                      std::string& target);
