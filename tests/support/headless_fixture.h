// A headless machine with drive C: in a fresh temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/headless.h"

// Gives each test a machine whose drive C: (index 2, from A:) is a new temporary directory,
// removed only after the machine stops. Subclasses override Options(), but drive[2] is set
// afterwards.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-test-XXXXXX";
    root_ = mkdtemp(pattern);
    HeadlessOptions options = Options();
    options.settings.drive[2] = root_;
    HeadlessStart(options);
  }
  void TearDown() override {
    HeadlessStop();
    std::filesystem::remove_all(root_);
  }
  virtual HeadlessOptions Options() { return HeadlessOptions{}; }
  std::string root_;
};
