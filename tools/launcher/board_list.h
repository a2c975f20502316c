// A board list in the INI form that BBS terminals share:
//
//   [Board Name]
//   Address=bbs.example.org        (or host:port)
//   Port=23
//   ConnectionType=Telnet          (Telnet, SSH, RLogin or Raw; none: Telnet)
//   Comment=...
//   Password=...
//
// Keys are found without regard to case and may be indented (with tabs);
// blank lines and lines starting with ';' or '#' are passed over, and so are
// keys the list does not know. A value in double quotes loses them.
#pragma once
#include <string>
#include <vector>

#include "platform/dial_address.h"

struct ListedBoard {
  std::string name, address, port, type, comment, password;  // "": not in the list
  bool operator==(const ListedBoard&) const = default;
};

std::vector<ListedBoard> ParseBoardList(const std::string& contents);
// The list as ParseBoardList reads it back.
std::string FormatBoardList(const std::vector<ListedBoard>& boards);

// The address the virtual modem dials for the board; false with the reason
// when it cannot be dialled (an unknown type, no or a bad address or port).
// A port in Address wins over the Port key.
bool ListedAddress(const ListedBoard& board, DialAddress& address, std::string& why);
// The board's entry for a dialing-directory name and the address its number
// dials.
ListedBoard BoardFor(const std::string& name, const DialAddress& address,
                     const std::string& password);
