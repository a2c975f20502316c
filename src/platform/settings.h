// The platform's settings: built-in defaults, then the ini file
// ($CLICKDECK_INI, else $XDG_CONFIG_HOME/clickdeck/clickdeck.ini, else
// ~/.config/clickdeck/clickdeck.ini), then CLICKDECK_<KEY> environment
// variables (key upper-cased, dots as underscores).
#pragma once
#include <array>
#include <set>
#include <string>

struct Settings {
  std::array<std::string, 4> com{"modem", "none", "none", "none"};
  std::string modemPhonebook;  // default: phonebook.txt beside the ini file
  int modemListen = 0;         // TCP port for incoming calls, 0 = off
  bool modemTelnet = true;
  bool modemPace = false;  // on: bytes cross the virtual line at its speed
  // SSH: the host keys the modem trusts ("": known_hosts beside the phone
  // book) and a private key it tries for logins before ~/.ssh's ("": none).
  std::string modemKnownHosts, modemSshIdentity;
  bool zmodemAutostart = true;            // a board's ZMODEM send starts the download
  std::array<std::string, 26> drive{};    // "" = unmapped; c = $HOME, z = /
  std::string lpt1 = "none";              // none, file:PATH, pipe:COMMAND
  std::string speaker = "auto";           // auto, audio, bell, none, wav:PATH
  std::string videoColors = "auto";       // auto, truecolor, 256, 16, mono
  std::string videoDisplay = "auto";      // auto, window, terminal
  std::string videoAspect = "square";     // square, 4:3 (the window's pixels)
  std::string mouse = "auto";             // auto, none
  int mouseMajor = 8, mouseMinor = 0x20;  // mouse.version "8.20"
  std::string passwordKey = "ZvK24";      // scrambles dialing-directory passwords
  std::string trace;                      // the trace's file ("" = off; see trace.h)
  std::string iniPath;                    // the file that was read, if any
  // The keys the file or the environment set; the others hold defaults.
  std::set<std::string> given;
};

// Reads the settings; on a bad file, key or value answers false with a
// message naming it.
bool LoadSettings(Settings& settings, std::string& error);

// The settings in force (set by PlatformStart or the headless platform).
const Settings& PlatformSettings();
void SetPlatformSettings(const Settings& settings);
