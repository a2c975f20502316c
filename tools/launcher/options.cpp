/*
 * Turns the launcher's arguments into a LaunchOptions in one pass from left to right, and holds
 * the usage text. Plain flags set a field, while options with a value take the next argument, port
 * numbers going through ParsePort. The first bad argument ends the pass with a message in error
 * and leaves options partly filled, so a caller must check the result before using them.
 */
#include "options.h"

#include <cctype>

const char* const kLaunchUsage =
    "usage: clickdeck [--demo] [--window | --terminal]\n"
    "                 [--prepare-only [--board-port N] [--ssh-board-port N]]\n"
    "                 [--program PROGRAM]\n"
    "       clickdeck --import FILE | --export FILE\n"
    "       clickdeck --help | --version\n"
    "\n"
    "Prepares the working directory ${XDG_DATA_HOME:-~/.local/share}/clickdeck and runs\n"
    "the Clickdeck terminal in it.\n"
    "\n"
    "  --demo            also run the demo board for as long as the terminal runs:\n"
    "                    dial 555-0199 (entry 1 of the dialing directory), or\n"
    "                    555-0198 for its SSH door (entry 3, password demo)\n"
    "  --prepare-only    prepare the working directory and stop\n"
    "  --board-port N    with --prepare-only: point the demo number at port N\n"
    "  --ssh-board-port N  the same for the SSH demo number\n"
    "  --import FILE     add the boards of a board list (the INI form other BBS\n"
    "                    terminals share) to the free entries of the dialing\n"
    "                    directory and their addresses to the phone book\n"
    "  --export FILE     write the dialing directory as such a board list\n"
    "  --window          show the terminal in a window of its own\n"
    "  --terminal        show it in the terminal it is started from\n"
    "                    (without either: video.display, by default a window on a\n"
    "                    desktop and the terminal elsewhere)\n"
    "  --program PROG    run PROG in the terminal's place (for tests)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "See clickdeck(1).\n";

namespace {
bool ParsePort(const std::string& text, int& port) {
  // Five digits are enough for 65535 and keep std::stoi from overflowing; with the digit check
  // below it has nothing left to throw on. Leading zeros pass: "00080" gives 80.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  port = std::stoi(text);
  // Refuses 0, which LaunchOptions keeps for "no port", and five-digit numbers that are too large,
  // such as 70000.
  return port >= 1 && port <= 65535;
}
}  // namespace

bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options,
                        std::string& error) {
  options = LaunchOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--prepare-only") {
      options.prepareOnly = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--window" || arg == "--terminal") {
      // Dropping the two dashes leaves "window" or "terminal"; when both options are given, the
      // last one wins.
      options.display = arg.substr(2);
    } else if (arg == "--board-port" || arg == "--ssh-board-port" || arg == "--program" ||
               arg == "--import" || arg == "--export") {
      if (i + 1 == args.size()) {
        error = arg + " needs a value (see --help)";
        return false;
      }
      // Steps over the value so that the loop does not read it as an option. It is taken as it
      // stands, even with dashes in front: "--program --demo" sets program to "--demo" and leaves
      // demo false.
      const std::string& value = args[++i];
      if (arg == "--program") {
        options.program = value;
      } else if (arg == "--import") {
        options.importFile = value;
      } else if (arg == "--export") {
        options.exportFile = value;
      } else if (!ParsePort(value,
                            arg == "--board-port" ? options.boardPort : options.sshBoardPort)) {
        error = arg + " wants a port number from 1 to 65535, not \"" + value + "\"";
        return false;
      }
    } else {
      error = "unknown option " + arg + " (see --help)";
      return false;
    }
  }
  // Checked after the loop, so the order of the two options does not matter. An empty value counts
  // as not given.
  if (!options.importFile.empty() && !options.exportFile.empty()) {
    error = "--import and --export go one at a time";
    return false;
  }
  return true;
}
