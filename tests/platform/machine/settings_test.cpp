/*
 * Checks how settings are gathered from built-in defaults, an ini file and CLICKDECK_ environment
 * variables, with the environment winning over the file. The fixture points HOME and
 * XDG_CONFIG_HOME at a fresh directory, a test then writes ini text or sets variables, and
 * LoadSettings fills a Settings or returns false with an error text. The environment belongs to
 * the whole process, so the fixture saves and clears it before a test and restores it afterwards.
 * The last test goes through PlatformStart instead, where a bad setting ends the process with code
 * 2.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/platform.h"

// POSIX leaves this declaration to the program. The array ends with a null pointer, which is what
// stops the loops below.
extern char** environ;

namespace {
namespace fs = std::filesystem;

// A clean environment: HOME and XDG_CONFIG_HOME in a temporary directory,
// no CLICKDECK_ variables; everything put back afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/clickdeck-settings-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Only collects. Unsetting here would shift the array while it is being walked, so the removal
    // waits for the loop after this one.
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      // rfind with position 0 matches at the start only, so it is a prefix test.
      if (name.rfind("CLICKDECK_", 0) == 0 || name == "HOME" || name == "XDG_CONFIG_HOME")
        saved_[name] = entry.substr(name.size() + 1);
    }
    for (const auto& [name, value] : saved_) unsetenv(name.c_str());
    fs::create_directories(dir_ + "/home");
    fs::create_directories(dir_ + "/config/clickdeck");
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    // unsetenv closes the gap by moving later entries down, so e stays where it is after a removal
    // and steps on only past an entry that is kept. This also clears variables that a test set
    // itself and that saved_ knows nothing of.
    for (char** e = environ; *e;) {
      std::string name = std::string(*e).substr(0, std::string(*e).find('='));
      if (name.rfind("CLICKDECK_", 0) == 0)
        unsetenv(name.c_str());
      else
        ++e;
    }
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    // Comes after the clearing, or the loop above would remove the user's own CLICKDECK_ variables
    // again.
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(dir_);
  }

  std::string IniPath() { return dir_ + "/config/clickdeck/clickdeck.ini"; }
  // An empty path means the standard ini file. A second call replaces the old text, and the
  // temporary stream is closed at the end of the statement, so the text is on file before
  // LoadSettings reads it.
  void WriteIni(const std::string& text, const std::string& path = "") {
    std::ofstream(path.empty() ? IniPath() : path, std::ios::binary) << text;
  }

  std::string dir_;
  std::map<std::string, std::string> saved_;
};
}  // namespace

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  Settings s;
  // LoadSettings must reset what the caller left in the struct: "auto" is expected below, not this
  // value.
  s.speaker = "changed";
  std::string error;
  ASSERT_TRUE(LoadSettings(s, error)) << error;
  EXPECT_EQ(s.com, (std::array<std::string, 4>{"modem", "none", "none", "none"}));
  EXPECT_EQ(s.modemPhonebook, dir_ + "/config/clickdeck/phonebook.txt");
  EXPECT_EQ(s.modemListen, 0);
  EXPECT_TRUE(s.modemTelnet);
  EXPECT_FALSE(s.modemPace);
  for (int d = 0; d < 26; ++d) {
    // Index 0 is A, so 2 is C, the home directory, and 25 is Z, the root. The other letters have
    // no directory.
    std::string expected = d == 2 ? dir_ + "/home" : d == 25 ? "/" : "";
    EXPECT_EQ(s.drive[d], expected) << char('A' + d);
  }
  EXPECT_EQ(s.lpt1, "none");
  EXPECT_EQ(s.speaker, "auto");
  EXPECT_EQ(s.videoColors, "auto");
  EXPECT_EQ(s.mouse, "auto");
  EXPECT_EQ(s.mouseMajor, 8);
  EXPECT_EQ(s.mouseMinor, 0x20);
  EXPECT_TRUE(s.zmodemAutostart);
  EXPECT_EQ(s.trace, "") << "the trace is off";
  EXPECT_EQ(s.iniPath, "");
  EXPECT_TRUE(s.given.empty());
}

TEST_F(SettingsTest, IniFileWithAndWithoutSections) {
  // Has to exist before loading: a drive must be an existing directory, and the trace file must
  // lie in one.
  fs::create_directories(dir_ + "/files");
  // A section name and a dot go before the keys under it, so D under [Drive] is drive.d, index 3.
  // The mixed case of COM2 and [Drive] shows that case does not matter in names, and the text
  // after " ; " is no part of the value 256.
  WriteIni(
      "; top-level keys and dotted keys\n"
      "com1 = tcp:bbs.example.org:23\n"
      "COM2=/dev/ttyUSB0\n"
      "speaker = wav:" +
      dir_ +
      "/files/out.wav\n"
      "modem.phonebook = /etc/boards.txt\n"
      "trace = " +
      dir_ +
      "/files/trace.txt\n"
      "\n"
      "[Drive]\n"
      "D = " +
      dir_ +
      "/files\n"
      "c = none\n"
      "[modem]\n"
      "listen = 2323\n"
      "telnet = off\n"
      "pace = on\n"
      "[mouse]\n"
      "version = 7.05\n"
      "[video]\n"
      "colors = 256 ; the nearest of 256\n"
      "[zmodem]\n"
      "autostart = off\n");
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettings(s, error)) << error;
  EXPECT_EQ(s.iniPath, IniPath());
  EXPECT_EQ(s.com[0], "tcp:bbs.example.org:23");
  EXPECT_EQ(s.com[1], "/dev/ttyUSB0");
  EXPECT_EQ(s.speaker, "wav:" + dir_ + "/files/out.wav");
  EXPECT_EQ(s.modemPhonebook, "/etc/boards.txt");
  EXPECT_EQ(s.drive[3], dir_ + "/files");
  // "none" takes away the home directory that C has by default, while Z, which the file does not
  // mention, keeps its own default.
  EXPECT_EQ(s.drive[2], "");
  EXPECT_EQ(s.drive[25], "/");
  EXPECT_EQ(s.modemListen, 2323);
  EXPECT_FALSE(s.modemTelnet);
  EXPECT_TRUE(s.modemPace);
  EXPECT_EQ(s.mouseMajor, 7);
  EXPECT_EQ(s.mouseMinor, 0x05);
  EXPECT_EQ(s.videoColors, "256");
  EXPECT_FALSE(s.zmodemAutostart);
  EXPECT_EQ(s.trace, dir_ + "/files/trace.txt");
}

// A variable's name is CLICKDECK_ and the key in capitals with the dot as an underscore:
// CLICKDECK_MODEM_LISTEN is modem.listen, and its 5000 beats the file's 2323.
TEST_F(SettingsTest, EnvironmentOverridesTheFile) {
  WriteIni("speaker = none\n[modem]\nlisten = 2323\n");
  setenv("CLICKDECK_SPEAKER", "bell", 1);
  setenv("CLICKDECK_MODEM_LISTEN", "5000", 1);
  setenv("CLICKDECK_DRIVE_C", dir_.c_str(), 1);
  setenv("CLICKDECK_MOUSE_VERSION", "9.1", 1);
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettings(s, error)) << error;
  EXPECT_EQ(s.speaker, "bell");
  EXPECT_EQ(s.modemListen, 5000);
  EXPECT_EQ(s.drive[2], dir_);
  EXPECT_EQ(s.mouseMajor, 9);
  // The digits after the dot are a number and not a fraction: 9.1 gives minor 1, not 0x10.
  EXPECT_EQ(s.mouseMinor, 1);
  // What was set, not what holds a default: the launcher fills in the rest.
  EXPECT_EQ(s.given,
            (std::set<std::string>{"speaker", "modem.listen", "drive.c", "mouse.version"}));
}

TEST_F(SettingsTest, ClickdeckIniNamesAnotherFile) {
  // The standard file says something else, so "bell" below proves that it was passed over and not
  // merged.
  WriteIni("speaker = none\n");
  WriteIni("speaker = bell\n", dir_ + "/other.ini");
  setenv("CLICKDECK_INI", (dir_ + "/other.ini").c_str(), 1);
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettings(s, error)) << error;
  EXPECT_EQ(s.speaker, "bell");
  EXPECT_EQ(s.iniPath, dir_ + "/other.ini");
  // The default phonebook lies beside the ini file in use, so it moves along with CLICKDECK_INI.
  EXPECT_EQ(s.modemPhonebook, dir_ + "/phonebook.txt");
}

TEST_F(SettingsTest, BadFilesKeysAndValuesAreNamed) {
  // One bad input, from the file or from a variable, and a part of the error text it must give. A
  // variable and its value are set together or both left null.
  struct Case {
    std::string ini;                 // "" = no file
    const char* variable = nullptr;  // an environment variable to set
    const char* value = nullptr;
    std::string message;
  };
  // When two lines are bad, the first one is reported, whichever kind of fault it has: the damaged
  // and colour pairs come in both orders. Control and non-ASCII bytes from the input appear in the
  // message as \x and two hex digits.
  const Case cases[] = {
      {"colour = 16\n", nullptr, nullptr, "line 1: unknown setting \"colour\""},
      {"[modem]\nspeed = 9600\n", nullptr, nullptr, "line 2: unknown setting \"modem.speed\""},
      {"speaker = loud\n", nullptr, nullptr,
       "line 1: bad value \"loud\" for setting \"speaker\": it takes auto, audio, bell, none or "
       "wav:PATH"},
      {"speaker = wav:/no/such/dir/x.wav\n", nullptr, nullptr, "bad value"},
      {"[drive]\nc = /no/such/directory\n", nullptr, nullptr,
       "line 2: bad value \"/no/such/directory\" for setting \"drive.c\""},
      {"[drive]\nc = relative/dir\n", nullptr, nullptr,
       "for setting \"drive.c\": it takes an existing directory as an absolute path, or none"},
      {"modem.listen = 70000\n", nullptr, nullptr, "for setting \"modem.listen\""},
      {"com2 = serial\n", nullptr, nullptr, "bad value \"serial\" for setting \"com2\""},
      {"com1 = tcp:host:\n", nullptr, nullptr, "for setting \"com1\""},
      {"lpt1 = pipe:\n", nullptr, nullptr, "for setting \"lpt1\""},
      {"mouse.version = 8\n", nullptr, nullptr, "for setting \"mouse.version\""},
      {"password_key = toolongkey\n", nullptr, nullptr, "for setting \"password_key\""},
      {"trace = /no/such/dir/trace.txt\n", nullptr, nullptr,
       "bad value \"/no/such/dir/trace.txt\" for setting \"trace\": it takes the path of a file "
       "to append the trace to (in an existing directory), or nothing for off"},
      {"", "CLICKDECK_TRACE", "/tmp/", "bad value \"/tmp/\" for CLICKDECK_TRACE"},
      {"this line is damaged\n", nullptr, nullptr, "line 1: not an ini line"},
      {"speaker = none\n[unterminated\n", nullptr, nullptr, "line 2: not an ini line"},
      {"damaged\ncolour = 1\n", nullptr, nullptr, "line 1: not an ini line"},
      {"colour = 1\ndamaged\n", nullptr, nullptr, "line 1: unknown setting \"colour\""},
      {std::string("\x01\x02\xff\xfe\n", 5), nullptr, nullptr, "line 1: not an ini line"},
      {"\x1b]0;pwned\x07 = 1\n", nullptr, nullptr, "unknown setting \"\\x1b]0;pwned\\x07\""},
      {"speaker = \x1b[2J\xff\n", nullptr, nullptr, "bad value \"\\x1b[2J\\xff\" for"},
      {"", "CLICKDECK_COLOUR", "1", "unknown setting in the environment: CLICKDECK_COLOUR"},
      {"", "CLICKDECK_MOUSE", "\x1b[6n", "bad value \"\\x1b[6n\" for CLICKDECK_MOUSE"},
      {"", "CLICKDECK_MOUSE", "maybe",
       "bad value \"maybe\" for CLICKDECK_MOUSE: it takes auto or none"},
      {"", "CLICKDECK_VIDEO_COLORS", "purple",
       "bad value \"purple\" for CLICKDECK_VIDEO_COLORS: it takes auto, truecolor, 256, 16 or "
       "mono"},
      {"", "CLICKDECK_MODEM_PACE", "sometimes",
       "bad value \"sometimes\" for CLICKDECK_MODEM_PACE: it takes on or off"},
      {"", "CLICKDECK_INI", "/no/such/file.ini", "/no/such/file.ini: cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini + (c.variable ? c.variable : ""));
    // Removes the file of the case before, so that a case with empty ini text really runs without
    // one. Removing a missing file is no error.
    fs::remove(IniPath());
    if (!c.ini.empty()) WriteIni(c.ini);
    if (c.variable) setenv(c.variable, c.value, 1);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettings(s, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The message may be printed on a terminal, so escape bytes quoted from a bad value must not
    // reach it raw. Reading as unsigned char makes 0xff compare as 255 and not as -1.
    for (unsigned char byte : error) ASSERT_TRUE(byte >= 32 && byte < 127) << error;
    if (!c.ini.empty()) {
      // Errors from the file begin with its path, so the user knows which file to edit.
      EXPECT_EQ(error.rfind(IniPath(), 0), 0u) << error;
    }
    // Left set, it would make the following cases fail for the wrong reason.
    if (c.variable) unsetenv(c.variable);
  }
}

TEST_F(SettingsTest, StartUpStopsWithTheMessageBeforeTakingTheTerminal) {
  WriteIni("speaker = loud\n");
  // EXPECT_EXIT runs the call in a child process and matches the pattern against the child's
  // stderr, so the exit does not end the test program.
  EXPECT_EXIT(PlatformStart(), testing::ExitedWithCode(2),
              "clickdeck: .*clickdeck.ini, line 1: bad value \"loud\" for setting \"speaker\"");
  // A trace file that cannot be written is as bad as a bad setting.
  WriteIni("");
  // The link's target does not exist. Opening the path for writing in the ordinary way would
  // create it, which the last check of this test rules out.
  fs::create_symlink(dir_ + "/elsewhere", dir_ + "/trace.txt");
  setenv("CLICKDECK_TRACE", (dir_ + "/trace.txt").c_str(), 1);
  EXPECT_EXIT(PlatformStart(), testing::ExitedWithCode(2),
              "clickdeck: the trace cannot be written to .*/trace.txt: it is a symbolic link");
  EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
}
