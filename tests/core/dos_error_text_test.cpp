#include "core/dos_error_text.h"

#include <gtest/gtest.h>

#include "platform/disk.h"

// A code that a message has no words of its own for gets the message's
// general words, never an empty text.
TEST(DosErrorText, CodesWithoutWordsOfTheirOwnFallBack) {
  struct Case {
    std::string (*words)(int);
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {DosErrorPhrase, dos_error::kDiskFull, "disk full"},
      {DosErrorPhrase, dos_error::kTooManyOpenFiles, "DOS error 4"},
      {DosErrorPhrase, dos_error::kFailOnInt24, "DOS error 83"},
      {DosErrorReason, dos_error::kDiskFull, "Disk is Full"},
      {DosErrorReason, dos_error::kFileNotFound, "Disk Error"},
      {DosErrorReason, 0xFFFF, "Disk Error"},
      {DosCopyFailure, dos_error::kFailOnInt24, "the drive is not ready"},
      {DosCopyFailure, dos_error::kNotSameDevice, "DOS error 17"},
      {DosCopyFailure, 70000, "DOS error 70000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.words(c.code), c.expected) << c.code;
}
