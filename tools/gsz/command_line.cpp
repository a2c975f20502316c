/*
 * Turns the words of a gsz command into a GszCommand, or into an error message. ParseCommandLine
 * checks the fixed port and speed words first, then steps an index past restrict, the verb and -m,
 * and takes what remains as file names. A table maps the verb to direction and protocol, and the
 * number of names is checked last.
 */
#include "command_line.h"

#include <cctype>
#include <cstdlib>

const char* const kUsage =
    "usage: gsz port N speed S rx NAME | rb | [restrict] rz [-m]\n"
    "       gsz port N speed S sx FILE | sb FILE... | sz [-m] FILE...\n"
    "  N is the COM port (1-4) whose device is named in the variable COMn,\n"
    "  S the line speed; FILE is a DOS name or pattern (C:\\UPTEMP\\*.*).\n";

namespace {
std::string Lower(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// A whole number from minimum to maximum, else -1.
long Number(const std::string& word, long minimum, long maximum) {
  // At most nine digits keep strtol in range, since 999999999 fits even a 32-bit long.
  if (word.empty() || word.size() > 9) return -1;
  // Only digits pass, so a sign is refused and -1 can only mean failure.
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  long value = std::strtol(word.c_str(), nullptr, 10);
  return value >= minimum && value <= maximum ? value : -1;
}
}  // namespace

const char* ProtocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::kXmodem:
      return "XMODEM";
    case Protocol::kYmodem:
      return "YMODEM";
    default:
      return "ZMODEM";
  }
}

bool ParseCommandLine(const std::vector<std::string>& words, GszCommand& command,
                      std::string& error) {
  // Fields are filled in as parsing goes on, so after a failure command may be partly set.
  command = GszCommand{};
  // Five words at least guarantee that words[4] exists below.
  if (words.size() < 5 || Lower(words[0]) != "port" || Lower(words[2]) != "speed") {
    error = "the command line must start with port N speed S";
    return false;
  }
  command.port = static_cast<int>(Number(words[1], 1, 4));
  if (command.port < 0) {
    error = "no COM port " + words[1] + " (1 to 4)";
    return false;
  }
  command.speed = Number(words[3], 50, 4000000);
  if (command.speed < 0) {
    error = "no line speed " + words[3];
    return false;
  }
  size_t i = 4;
  bool restricted = Lower(words[i]) == "restrict";
  if (restricted) ++i;
  std::string verb = i < words.size() ? Lower(words[i++]) : "";
  // -m after rz and sz is accepted as the terminal writes it.
  if ((verb == "rz" || verb == "sz") && i < words.size() && Lower(words[i]) == "-m") ++i;
  // For port 1 speed 9600 sz -m A.TXT, i goes from 4 to 5 after the verb and to 6 after -m,
  // leaving A.TXT.
  std::vector<std::string> rest(words.begin() + static_cast<long>(i), words.end());
  struct Form {
    const char* verb;
    bool send;
    Protocol protocol;
  } forms[] = {{"rx", false, Protocol::kXmodem}, {"rb", false, Protocol::kYmodem},
               {"rz", false, Protocol::kZmodem}, {"sx", true, Protocol::kXmodem},
               {"sb", true, Protocol::kYmodem},  {"sz", true, Protocol::kZmodem}};
  for (const Form& f : forms) {
    if (verb != f.verb) continue;
    // restrict goes with rz alone; any other verb after it leaves the loop for the unknown command
    // error.
    if (restricted && (f.send || f.protocol != Protocol::kZmodem)) break;
    command.send = f.send;
    command.protocol = f.protocol;
    command.files = rest;
    if (f.send && rest.empty()) {
      error = std::string(f.verb) + " needs the files to send";
      return false;
    }
    if (!f.send && f.protocol == Protocol::kXmodem && rest.size() != 1) {
      error = "rx needs the one name to receive the file under";
      return false;
    }
    if (!f.send && f.protocol != Protocol::kXmodem && !rest.empty()) {
      error = std::string(f.verb) + " takes no names: the sender names the files";
      return false;
    }
    return true;
  }
  // The message quotes from words, not verb, so the user's own capitals are kept.
  error = "unknown transfer command \"" + (i > 4 ? words[i - 1] : std::string()) + "\"";
  return false;
}
