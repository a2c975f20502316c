// The real platform (monotonic clock, the line thread, real COM backends)
// without the user's terminal, with C: and the phone book in a fresh
// temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/settings.h"
#include "platform/unattended.h"

class RealMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-serial-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override {
    if (started_) PlatformStopUnattended();
    std::filesystem::remove_all(root_);
  }
  // Settings for a machine with the virtual modem on COM1, unpaced.
  Settings ModemSettings() {
    Settings s;
    s.com = {"modem", "none", "none", "none"};
    s.modemPhonebook = root_ + "/phonebook.txt";
    s.modemPace = false;
    s.drive[2] = root_;
    s.drive[25] = "/";
    s.lpt1 = "none";
    s.speaker = "none";
    return s;
  }
  void Start(const Settings& settings) {
    PlatformStartUnattended(settings);
    started_ = true;
  }
  std::string root_;
  bool started_ = false;
};
