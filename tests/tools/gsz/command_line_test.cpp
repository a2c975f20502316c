// gsz's command line: the forms the terminal writes, and what is refused.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// Splits whole command lines at whitespace, hands the words to ParseCommandLine and checks either
// the parsed command or the refusal. Accepted lines begin with the program's own name, which is
// dropped before parsing; the refused ones are written without it. Both tables run through a loop
// that makes a new command and error for each line, so nothing carries over between cases.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

struct Accepted {
  const char* line;
  bool send;
  Protocol protocol;
  std::vector<std::string> files;
};

TEST(GszCommandLine, TakesTheTerminalsLines) {
  const Accepted cases[] = {
      {"gSZ port 1 speed 2400 rx  FILE.ZIP", false, Protocol::kXmodem, {"FILE.ZIP"}},
      {"gSZ port 1 speed 2400 rb", false, Protocol::kYmodem, {}},
      {"gSZ port 1 speed 2400 restrict rz -m", false, Protocol::kZmodem, {}},
      {"GSZ port 4 speed 9600 sz -m c:\\uptemp\\*.*", true, Protocol::kZmodem, {"c:\\uptemp\\*.*"}},
      {"GSZ port 1 speed 2400 sb D:\\OUT\\NEWS.ZIP c:\\uptemp\\*.*",
       true,
       Protocol::kYmodem,
       {"D:\\OUT\\NEWS.ZIP", "c:\\uptemp\\*.*"}},
      {"GSZ port 2 speed 300 sx c:\\uptemp\\*.*", true, Protocol::kXmodem, {"c:\\uptemp\\*.*"}},
      {"gsz PORT 3 SPEED 115200 RZ", false, Protocol::kZmodem, {}},
  };
  for (const Accepted& c : cases) {
    std::vector<std::string> words = Words(c.line);
    words.erase(words.begin());  // the program's own name
    GszCommand command;
    std::string error;
    // ASSERT ends the test at the first refused line, so the fields below are compared only after
    // a successful parse.
    ASSERT_TRUE(ParseCommandLine(words, command, error)) << c.line << ": " << error;
    EXPECT_EQ(command.send, c.send) << c.line;
    EXPECT_EQ(command.protocol, c.protocol) << c.line;
    EXPECT_EQ(command.files, c.files) << c.line;
  }
}

TEST(GszCommandLine, RefusesOtherLinesWithAReason) {
  // Several rows are one step from an accepted line: port 5 where 4 is taken, rx with no name or
  // two instead of one, restrict before sz instead of rz.
  const char* refused[] = {
      "",
      "speed 2400 port 1 rz",
      "port 5 speed 2400 rz",
      "port 1 speed fast rz",
      "port 1 speed 2400",
      "port 1 speed 2400 rx",
      "port 1 speed 2400 rx ONE TWO",
      "port 1 speed 2400 rz FILE",
      "port 1 speed 2400 sz -m",
      "port 1 speed 2400 restrict sz -m FILE",
      "port 1 speed 2400 kermit FILE",
  };
  for (const char* line : refused) {
    GszCommand command;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(Words(line), command, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}
}  // namespace
