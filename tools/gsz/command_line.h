// gsz's command line, as the terminal writes it:
//   port N speed S rx NAME | rb | [restrict] rz [-m]
//   port N speed S sx FILE... | sb FILE... | sz [-m] FILE...
// Words are compared without regard to case; the files are DOS names or
// patterns.
#pragma once
#include <string>
#include <vector>

enum class Protocol { kXmodem, kYmodem, kZmodem };

struct GszCommand {
  int port = 0;       // 1 to 4
  long speed = 0;     // bits a second
  bool send = false;  // else receive
  Protocol protocol = Protocol::kZmodem;
  std::vector<std::string> files;  // send: names and patterns; rx: the one name
};

// false with a message when the words are not one of the forms.
bool ParseCommandLine(const std::vector<std::string>& words, GszCommand& command,
                      std::string& error);

const char* ProtocolName(Protocol protocol);  // "XMODEM", "YMODEM", "ZMODEM"
extern const char* const kUsage;
