// A fresh home directory for the programs that prepare the working
// directory (./run and the launcher), with none of the user's settings.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tool_fixtures.h"

class WorkDirectoryTest : public ::testing::Test {
 protected:
  WorkDirectoryTest() { Fresh(); }
  // A new, empty home directory.
  void Fresh() {
    tmp = std::make_unique<TempDir>();
    home = tmp->path();
    workdir = home + "/data/clickdeck";
  }
  // argv with HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in the home, no
  // CLICKDECK_ settings and the extra environment entries, in directory
  // (empty: here).
  ProgramRun RunInHome(const std::vector<std::string>& argv, std::vector<std::string> env = {},
                       const std::string& directory = "") {
    std::vector<std::string> base = {"HOME=" + home,
                                     "XDG_DATA_HOME=" + home + "/data",
                                     "XDG_CONFIG_HOME=" + home + "/config",
                                     "CLICKDECK_INI=",
                                     "CLICKDECK_DRIVE_C=",
                                     "CLICKDECK_PASSWORD_KEY=",
                                     "CLICKDECK_MODEM_PHONEBOOK="};
    base.insert(base.end(), env.begin(), env.end());
    return RunProgram(argv, base, directory);
  }
  std::string File(const std::string& name) { return ReadFile(workdir + "/" + name); }
  // The text with every "@" replaced by the home directory.
  std::string WithHome(std::string text) const {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, home);
    return text;
  }
  // Environment entries (with "@" for the home) and, unless ini is empty, an
  // ini file of that text (likewise) with the entry that names it.
  std::vector<std::string> SettingsEnvironment(const std::vector<std::string>& env,
                                               const std::string& ini) {
    std::vector<std::string> entries;
    for (const std::string& e : env) entries.push_back(WithHome(e));
    if (!ini.empty()) {
      WriteFile(home + "/clickdeck.ini", WithHome(ini));
      entries.push_back("CLICKDECK_INI=" + home + "/clickdeck.ini");
    }
    return entries;
  }

  // A script to run in the terminal's place: it notes the demo board's port
  // from the phone book in $HOME/port, then runs body.
  std::string FakeTerminal(const std::string& body) {
    std::string fake = home + "/fake-terminal";
    WriteFile(fake,
              "#!/bin/bash\n"
              "sed -n 's/^555-0199 127.0.0.1:\\([0-9]*\\)$/\\1/p' \"$CLICKDECK_MODEM_PHONEBOOK\" > "
              "\"$HOME/port\"\n" +
                  body);
    chmod(fake.c_str(), 0755);
    return fake;
  }
  int BoardPort() { return std::atoi(ReadFile(home + "/port").c_str()); }

  std::unique_ptr<TempDir> tmp;
  std::string home, workdir;
};
