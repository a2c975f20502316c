/*
 * Turns board list text into ListedBoard records and back, and a record into a dial address and
 * back. Parsing keeps the values as text without judging them; ListedAddress checks type, address
 * and port when a board is to be dialled. FormatBoardList and ParseBoardList share the quoting
 * rule in Quoted and Trim, so a change to one side must be made to the other. BoardFor goes the
 * other way, from a parsed address to the separate fields of a record.
 */
#include "board_list.h"

#include <algorithm>
#include <cctype>

namespace {
struct TypeName {
  LineKind kind;
  const char* name;
};
// Used for writing; reading a type goes through SchemeKind. A kind without a row here would leave
// the type empty, which ListedAddress takes as Telnet.
constexpr TypeName kTypeNames[] = {
    {LineKind::kTelnet, "Telnet"},
    {LineKind::kSsh, "SSH"},
    {LineKind::kRlogin, "RLogin"},
    {LineKind::kRaw, "Raw"},
};

// The '\r' is dropped as well, so lists with CRLF line ends read the same.
std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(start, end - start + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Quoted(const std::string& value) {
  // The size test keeps a lone '"' from counting as both the opening and the closing quote.
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Expects the key in lower case. The pointer leads into the board itself and is void once the
// vector that holds it grows.
std::string* Field(ListedBoard& board, const std::string& key) {
  if (key == "address") return &board.address;
  if (key == "port") return &board.port;
  if (key == "connectiontype") return &board.type;
  if (key == "comment") return &board.comment;
  if (key == "password") return &board.password;
  return nullptr;
}

// A text of the list's as a message shows it: printable, not too long.
std::string Shown(const std::string& text) {
  std::string shown;
  for (unsigned char c : text.substr(0, 40)) shown += c >= 32 && c < 127 ? char(c) : '?';
  return text.size() > 40 ? shown + "..." : shown;
}

// Whether the host part of an address ("host", "host:port", "[v6]:port",
// a bare v6 address) names a port.
bool HasPort(const std::string& host) {
  // "host:23" has one colon and so a port; "2001:db8::1" has several and is a bare address;
  // "[::1]" has no "]:" and so no port.
  if (!host.empty() && host[0] == '[') return host.find("]:") != std::string::npos;
  return std::count(host.begin(), host.end(), ':') == 1;
}

bool ValidPort(const std::string& port) {
  // Five digits at most keep stoi from overflowing; the range check then refuses values such as
  // 70000.
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}
}  // namespace

std::vector<ListedBoard> ParseBoardList(const std::string& contents) {
  std::vector<ListedBoard> boards;
  size_t start = contents.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 byte order mark
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = Trim(contents.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      // A repeated heading starts another board; the two are not merged.
      boards.push_back({});
      boards.back().name = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    // The first '=' splits the line, so a value may hold more of them. Keys before the first
    // heading belong to no board and are dropped.
    size_t equals = line.find('=');
    if (boards.empty() || equals == std::string::npos) continue;
    std::string* field = Field(boards.back(), Lower(Trim(line.substr(0, equals))));
    if (!field) continue;
    *field = Trim(line.substr(equals + 1));
    // Trimming comes before the quotes are removed, so blanks inside them survive. A key given
    // twice keeps its last value.
    if (Quoted(*field)) *field = field->substr(1, field->size() - 2);
  }
  return boards;
}

std::string FormatBoardList(const std::vector<ListedBoard>& boards) {
  std::string text;
  for (const ListedBoard& b : boards) {
    if (!text.empty()) text += "\n";
    text += "[" + b.name + "]\n";
    for (const auto& [key, value] :
         {std::pair{"Address", &b.address}, std::pair{"Port", &b.port},
          std::pair{"ConnectionType", &b.type}, std::pair{"Comment", &b.comment},
          std::pair{"Password", &b.password}}) {
      if (value->empty()) continue;
      // Blanks at the ends, or quotes around it, would not read back.
      bool quote = Quoted(*value) || Trim(*value) != *value;
      // A value that has quotes of its own gets a second pair, as the parser takes off just one.
      text += std::string(key) + "=" + (quote ? "\"" + *value + "\"" : *value) + "\n";
    }
  }
  return text;
}

bool ListedAddress(const ListedBoard& board, DialAddress& address, std::string& why) {
  LineKind kind = LineKind::kTelnet;
  // An unknown type is refused even when Address carries a scheme of its own.
  if (!board.type.empty() && !SchemeKind(board.type, kind)) {
    why = "ConnectionType \"" + Shown(board.type) + "\" cannot be dialled";
    return false;
  }
  if (board.address.empty()) {
    why = "no Address";
    return false;
  }
  std::string text = board.address;
  // A scheme written in Address wins; ConnectionType fills in for a missing one.
  if (text.find("://") == std::string::npos) text = std::string(SchemeName(kind)) + "://" + text;
  // The search for '@' starts behind the scheme, so a user name stays in front of the host and is
  // not tested for a port.
  size_t at = text.find('@', text.find("://")),
         hostStart = at == std::string::npos ? text.find("://") + 3 : at + 1;
  std::string host = text.substr(hostStart);
  if (!HasPort(host) && !board.port.empty()) {
    if (!ValidPort(board.port)) {
      why = "Port \"" + Shown(board.port) + "\" is no port";
      return false;
    }
    // Host 2001:db8::1 with Port 2222 must become [2001:db8::1]:2222, or the port would read as
    // one more group of the address.
    bool bareV6 = host.find(':') != std::string::npos && host[0] != '[';
    text = text.substr(0, hostStart) + (bareV6 ? "[" + host + "]" : host) + ":" + board.port;
  }
  if (!ParseDialAddress(text, address)) {
    why = "Address \"" + Shown(board.address) + "\" cannot be dialled";
    return false;
  }
  return true;
}

ListedBoard BoardFor(const std::string& name, const DialAddress& address,
                     const std::string& password) {
  ListedBoard b;
  b.name = name;
  // The brackets make HasPort see no port in an IPv6 host, so the Port field applies when the list
  // is read back.
  std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  b.address = (address.user.empty() ? "" : address.user + "@") + host;
  b.port = std::to_string(address.port);
  for (const TypeName& t : kTypeNames)
    if (t.kind == address.kind) b.type = t.name;
  b.password = password;
  return b;
}
