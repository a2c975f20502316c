// The names gsz saves a board's files under.
#include "staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/tmux_harness.h"

// Any path before the last slash is dropped, so "dir/" leaves an empty name, which is saved as
// "_". Each control or non-ASCII byte turns into its own "_", as does a leading dot.
TEST(SafeFileName, KeepsThePrintableBaseName) {
  struct Case {
    std::string sent, saved;
  } cases[] = {
      {"NEWS.ZIP", "NEWS.ZIP"},
      {"UPTEMP/PLANTED.TXT", "PLANTED.TXT"},
      {"../../etc/passwd", "passwd"},
      {"a\nb\x1b[2J\x7f\xe9", "a_b_[2J__"},
      {".bashrc", "_bashrc"},
      {"..", "_."},
      {"", "_"},
      {"dir/", "_"},
      {std::string(300, 'x'), std::string(200, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.sent), c.saved) << c.sent;
}

TEST(FreeName, TheFirstNameNoEntryHasInAnyCase) {
  e2e::TempDir dir;
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(FreeName(fd, "DATA.BIN"), "DATA.BIN");
  dir.Write("data.bin", "");
  EXPECT_EQ(FreeName(fd, "DATA.BIN"), "DATA.BIN.0");
  // This entry differs from the candidate in case and the next is a link to nothing; both still
  // count as taken.
  mkdir((dir / "Data.Bin.0").c_str(), 0700);
  symlink("nowhere", (dir / "DATA.BIN.1").c_str());
  EXPECT_EQ(FreeName(fd, "DATA.BIN"), "DATA.BIN.2");
  close(fd);
}
