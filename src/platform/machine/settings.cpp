/*
 * Builds the settings in layers, each overriding the one before: built-in defaults, the ini file,
 * then CLICKDECK_ environment variables. The file and the environment go through one table of
 * keys, whose setters check a value and store it only when it is good, so a key takes the same
 * values from either source. Loading fails with a single message and may leave the caller's object
 * partly filled. A loaded object takes effect only when it is handed to SetPlatformSettings, which
 * copies it into the one PlatformSettings answers.
 */
#include "platform/settings.h"

#include <ini.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/shown_text.h"

extern char** environ;

namespace {
struct InForce {
  Settings settings;
};
InForce g;

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 7Fh can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Takes the words in either case. The comma expressions assign out and then answer true; out keeps
// its old value when the word is unknown.
bool ParseBool(const std::string& v, bool& out) {
  std::string s = Lower(v);
  if (s == "on" || s == "yes" || s == "true" || s == "1") return out = true, true;
  if (s == "off" || s == "no" || s == "false" || s == "0") return out = false, true;
  return false;
}

// Five digits at most, so atoi cannot overflow: "65535" passes, "70000" fails the range test and
// "123456" fails on length. Signs and blanks are refused, and out is written only on success.
bool ParsePort(const std::string& v, int& out, bool allowZero) {
  if (v.empty() || v.size() > 5) return false;
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int n = std::atoi(v.c_str());
  if (n > 65535 || (n == 0 && !allowZero)) return false;
  out = n;
  return true;
}

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined does not.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b" gives "/a", "/b" gives "/" (the slash at 0 is kept) and a bare "b" gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool ValidCom(const std::string& v) {
  if (v == "modem" || v == "none") return true;
  if (v.rfind("tcp:", 0) == 0) {
    // The last colon splits off the port, so the host may hold colons itself. It must lie past
    // index 4 to leave room for a host: "tcp:23" has it at 3 and "tcp::23" at 4, both refused,
    // while "tcp:a:23" has it at 5.
    size_t colon = v.rfind(':');
    int port = 0;
    return colon > 4 && ParsePort(v.substr(colon + 1), port, false);
  }
  return !v.empty() && v[0] == '/';
}

using Setter = std::function<bool(Settings&, const std::string&)>;

// A key's setter and the values it takes, as a message tells them.
struct Key {
  Setter set;
  std::string takes;
};
constexpr const char* kOnOff = "on or off";

// A key that takes one of the words, into the field; its message lists them
// ("auto, window or terminal").
Key OneOf(std::string Settings::*field, std::vector<std::string> words) {
  // The list is put together before the words are moved into the setter below, which leaves the
  // vector empty.
  std::string takes;
  for (size_t i = 0; i < words.size(); ++i)
    takes += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  Setter set = [field, words = std::move(words)](Settings& st, const std::string& v) {
    // The match is exact, so "Auto" is refused, unlike the on/off words, which ParseBool lowers
    // first.
    for (const std::string& w : words)
      if (v == w) {
        st.*field = v;
        return true;
      }
    return false;
  };
  return {std::move(set), std::move(takes)};
}

// Builds the table afresh. Names are in lower case with dots, the form OnIniValue looks up and the
// one LoadSettings turns into environment names.
std::map<std::string, Key> Keys() {
  std::map<std::string, Key> s;
  for (int i = 0; i < 4; ++i)
    s["com" + std::to_string(i + 1)] = {
        [i](Settings& st, const std::string& v) {
          // The loop variable is captured by value, since the setter runs long after the loop has
          // ended.
          if (!ValidCom(v)) return false;
          st.com[i] = v;
          return true;
        },
        "modem, none, a device path such as /dev/ttyUSB0 or tcp:HOST:PORT"};
  s["modem.phonebook"] = {[](Settings& st, const std::string& v) {
                            if (v.empty()) return false;
                            st.modemPhonebook = v;
                            return true;
                          },
                          "the path of a phone book file"};
  s["modem.known_hosts"] = {[](Settings& st, const std::string& v) {
                              if (v.empty() || v.back() == '/') return false;
                              st.modemKnownHosts = v;
                              return true;
                            },
                            "the path of a known_hosts file"};
  s["modem.ssh_identity"] = {[](Settings& st, const std::string& v) {
                               st.modemSshIdentity = v;
                               return true;
                             },
                             "the path of a private key file, or nothing"};
  // Port 0 is allowed here and means off; ValidCom passes false because a line to port 0 makes no
  // sense.
  s["modem.listen"] = {
      [](Settings& st, const std::string& v) { return ParsePort(v, st.modemListen, true); },
      "a TCP port from 1 to 65535, or 0 for off"};
  s["modem.telnet"] = {
      [](Settings& st, const std::string& v) { return ParseBool(v, st.modemTelnet); }, kOnOff};
  s["modem.pace"] = {[](Settings& st, const std::string& v) { return ParseBool(v, st.modemPace); },
                     kOnOff};
  s["zmodem.autostart"] = {
      [](Settings& st, const std::string& v) { return ParseBool(v, st.zmodemAutostart); }, kOnOff};
  for (int d = 0; d < 26; ++d) {
    std::string key = std::string("drive.") + static_cast<char>('a' + d);
    s[key] = {[d](Settings& st, const std::string& v) {
                // An empty value or "none" in either case removes the drive, including the
                // defaults LoadSettings gives to C and Z.
                if (v.empty() || Lower(v) == "none") {
                  st.drive[d].clear();
                  return true;
                }
                if (v[0] != '/' || !IsDirectory(v)) return false;
                st.drive[d] = v;
                return true;
              },
              "an existing directory as an absolute path, or none"};
  }
  s["lpt1"] = {[](Settings& st, const std::string& v) {
                 // Both prefixes are five characters long, so a size above 5 means that something
                 // follows the colon.
                 bool ok = v == "none" || (v.rfind("file:", 0) == 0 && v.size() > 5) ||
                           (v.rfind("pipe:", 0) == 0 && v.size() > 5);
                 if (ok) st.lpt1 = v;
                 return ok;
               },
               "none, file:PATH or pipe:COMMAND"};
  s["speaker"] = {[](Settings& st, const std::string& v) {
                    // wav:PATH needs a directory to write the file in.
                    bool ok = v == "auto" || v == "audio" || v == "bell" || v == "none" ||
                              (v.rfind("wav:", 0) == 0 && v.size() > 4 && v.back() != '/' &&
                               IsDirectory(DirectoryOf(v.substr(4))));
                    if (ok) st.speaker = v;
                    return ok;
                  },
                  "auto, audio, bell, none or wav:PATH (a file in an existing directory)"};
  s["video.colors"] = OneOf(&Settings::videoColors, {"auto", "truecolor", "256", "16", "mono"});
  s["video.display"] = OneOf(&Settings::videoDisplay, {"auto", "window", "terminal"});
  s["video.aspect"] = OneOf(&Settings::videoAspect, {"square", "4:3"});
  s["mouse"] = OneOf(&Settings::mouse, {"auto", "none"});
  s["mouse.version"] = {[](Settings& st, const std::string& v) {
                          // "8.20": the minor digits are reported as hexadecimal digits (8.20 ->
                          // 20h).
                          size_t dot = v.find('.');
                          // One or two digits on each side of the first dot: "8." and "8.205" are
                          // refused here, and "8.2.0" too, for its three characters after the dot.
                          if (dot == std::string::npos || dot == 0 || dot > 2 ||
                              v.size() - dot - 1 < 1 || v.size() - dot - 1 > 2)
                            return false;
                          for (size_t i = 0; i < v.size(); ++i)
                            if (i != dot && !std::isdigit(static_cast<unsigned char>(v[i])))
                              return false;
                          st.mouseMajor = std::atoi(v.substr(0, dot).c_str());
                          // Read in base 16, so "8.20" stores 20h (32). "8.2" stores 02h, not 20h,
                          // as no zero is added.
                          st.mouseMinor =
                              static_cast<int>(std::strtol(v.substr(dot + 1).c_str(), nullptr, 16));
                          return true;
                        },
                        "a version such as 8.20 (major.minor, one or two digits each)"};
  s["trace"] = {[](Settings& st, const std::string& v) {
                  // A file in an existing directory, or nothing for off.
                  bool ok = v.empty() || (v.back() != '/' && IsDirectory(DirectoryOf(v)));
                  if (ok) st.trace = v;
                  return ok;
                },
                "the path of a file to append the trace to (in an existing directory), or "
                "nothing for off"};
  s["password_key"] = {[](Settings& st, const std::string& v) {
                         // The length is exact; blanks count as printable.
                         if (v.size() != 5) return false;
                         for (unsigned char c : v)
                           if (c < 32 || c > 126) return false;
                         st.passwordKey = v;
                         return true;
                       },
                       "five printable ASCII characters"};
  return s;
}

// "bad value ... for NAME: it takes ...".
std::string BadValue(const std::string& value, const std::string& name, const Key& key) {
  return "bad value \"" + ShownText(value) + "\" for " + name + ": it takes " + key.takes;
}

// The parser goes on past a bad line and answers the first bad line's
// number; the reader counts lines so that a key's error is told apart from
// an earlier line that is no ini line at all.
struct IniContext {
  Settings* settings;
  std::map<std::string, Key>* keys;
  FILE* file;
  int linesRead = 0;
  int errorLine = 0;  // the first line whose key or value was refused
  std::string error;
};

char* ReadIniLine(char* line, int size, void* stream) {
  // The parser hands its stream pointer back untouched, so it carries the context, and the FILE is
  // taken from there.
  auto* ctx = static_cast<IniContext*>(stream);
  char* read = std::fgets(line, size, ctx->file);
  if (read) ++ctx->linesRead;
  return read;
}

// Called by the parser for each name and value; 0 reports the line as bad. "listen" under [modem]
// becomes "modem.listen", the same key as "modem.listen" written above any section. Good values
// are stored at once, so a later duplicate wins.
int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto* ctx = static_cast<IniContext*>(user);
  std::string key = Lower(name);
  if (section && *section) key = Lower(section) + "." + key;
  auto it = ctx->keys->find(key);
  std::string error;
  if (it == ctx->keys->end())
    error = "unknown setting \"" + ShownText(key) + "\"";
  else if (!it->second.set(*ctx->settings, value))
    error = BadValue(value, "setting \"" + ShownText(key) + "\"", it->second);
  if (error.empty()) return 1;
  // Only the first refusal is kept, since the parser also answers the first bad line.
  if (ctx->errorLine == 0) {
    ctx->errorLine = ctx->linesRead;
    ctx->error = error;
  }
  return 0;
}

// CLICKDECK_INI is taken as it is, even when empty; an empty XDG_CONFIG_HOME counts as unset.
std::string DefaultIniPath() {
  if (const char* named = std::getenv("CLICKDECK_INI")) return named;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"))
    base = std::string(home) + "/.config";
  else
    base = ".config";
  return base + "/clickdeck/clickdeck.ini";
}

}  // namespace

bool LoadSettings(Settings& settings, std::string& error) {
  settings = Settings{};
  const char* home = std::getenv("HOME");
  settings.drive['c' - 'a'] = home && *home ? home : "/";
  settings.drive['z' - 'a'] = "/";
  auto keys = Keys();
  // Wraps each setter so that an accepted key is noted in given. Defaults are assigned directly
  // and stay out of it, which tells a chosen value from a default one.
  for (auto& entry : keys)
    entry.second.set = [key = entry.first, set = entry.second.set](Settings& st,
                                                                   const std::string& v) {
      bool ok = set(st, v);
      if (ok) st.given.insert(key);
      return ok;
    };

  std::string iniPath = DefaultIniPath();
  bool named = std::getenv("CLICKDECK_INI") != nullptr;
  // Set before the file is read, so that modem.phonebook can replace it. The default lies beside
  // the ini file, even when that file does not exist.
  settings.modemPhonebook = DirectoryOf(iniPath) + "/phonebook.txt";
  if (FILE* f = std::fopen(iniPath.c_str(), "r")) {
    IniContext ctx{&settings, &keys, f, 0, 0, ""};
    int line = ini_parse_stream(ReadIniLine, &ctx, OnIniValue, &ctx);
    std::fclose(f);
    if (line != 0) {
      bool keyError = ctx.errorLine != 0 && ctx.errorLine <= line;
      error = ShownText(iniPath) + ", line " + std::to_string(keyError ? ctx.errorLine : line) +
              ": " + (keyError ? ctx.error : "not an ini line");
      return false;
    }
    // Set only once the file was read without error. A missing file is an error only when
    // CLICKDECK_INI named it.
    settings.iniPath = iniPath;
  } else if (named) {
    error = ShownText(iniPath) + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }

  // Environment variables, CLICKDECK_<KEY> with dots as underscores.
  std::map<std::string, std::string> envKeys;
  // The names are mapped forwards because the way back is ambiguous: CLICKDECK_MODEM_KNOWN_HOSTS
  // does not show which underscore was a dot.
  for (const auto& entry : keys) {
    std::string env = "CLICKDECK_";
    for (char c : entry.first) env += c == '.' ? '_' : static_cast<char>(std::toupper(c));
    envKeys[env] = entry.first;
  }
  // Walks the whole environment rather than asking for each key, so that a misspelled CLICKDECK_
  // name is reported instead of ignored.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("CLICKDECK_", 0) != 0) continue;
    // Split at the first '=', so the value may contain more of them.
    size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq),
                value = eq == std::string::npos ? "" : entry.substr(eq + 1);
    if (name == "CLICKDECK_INI") continue;
    auto it = envKeys.find(name);
    if (it == envKeys.end()) {
      error = "unknown setting in the environment: " + ShownText(name);
      return false;
    }
    const Key& key = keys[it->second];
    if (!key.set(settings, value)) {
      error = BadValue(value, ShownText(name), key);
      return false;
    }
  }
  return true;
}

// The reference is to the one static object, so a holder sees the new values after
// SetPlatformSettings.
const Settings& PlatformSettings() {
  return g.settings;
}
void SetPlatformSettings(const Settings& settings) {
  g.settings = settings;
}
