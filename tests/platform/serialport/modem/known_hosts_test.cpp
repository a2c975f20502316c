// The modem's known_hosts file: where it is, and the one marked line a
// program that vouches for a host puts there among the user's own.
#include "platform/known_hosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;

constexpr const char* kMark = "clickdeck-demo-board";
constexpr const char* kEntry = "[127.0.0.1]:4000 ssh-ed25519 AAAAnew";

TEST(KnownHostsPathTest, IsTheSettingElseBesideThePhoneBook) {
  struct Case {
    const char* phonebook;
    const char* knownHosts;
    const char* path;
  };
  const Case cases[] = {
      {"/home/me/.config/clickdeck/phonebook.txt", "", "/home/me/.config/clickdeck/known_hosts"},
      {"phonebook.txt", "", "./known_hosts"},
      {"/phonebook.txt", "", "/known_hosts"},
      {"/data/phonebook.txt", "/keys/hosts", "/keys/hosts"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.modemPhonebook = c.phonebook;
    settings.modemKnownHosts = c.knownHosts;
    EXPECT_EQ(KnownHostsPath(settings), c.path) << c.phonebook << " " << c.knownHosts;
  }
}

class MarkedKnownHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/clickdeck-known-hosts-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path() const { return dir_ + "/known_hosts"; }
  std::string Read() const {
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& contents) const {
    std::ofstream(Path(), std::ios::binary) << contents;
  }
  // Nothing but the file is left in the folder.
  bool OnlyTheFile() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++count;
    return count == 1;
  }
  std::string dir_;
};

TEST_F(MarkedKnownHostTest, TakesThePlaceOfTheMarkedLinesAndLeavesTheOthers) {
  const std::string mine =
      "# my boards\n"
      "bbs.example.org ssh-ed25519 AAAAmine\n"
      "[127.0.0.1]:2222 ssh-rsa AAAArsa my test server\n";
  const std::string added = std::string(kEntry) + " " + kMark + "\n";
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"no file", "", added},
      {"the user's lines", mine, mine + added},
      {"an old marked line among them",
       "# my boards\n[127.0.0.1]:3999 ssh-ed25519 AAAAold clickdeck-demo-board\n" + mine.substr(12),
       mine + added},
      {"two marked lines, one without its line end",
       "[127.0.0.1]:1 ssh-ed25519 AAAAa clickdeck-demo-board\n" + mine +
           "[127.0.0.1]:2 ssh-ed25519 AAAAb clickdeck-demo-board",
       mine + added},
      {"a last line without its line end", mine + "other.org ssh-ed25519 AAAAx",
       mine + "other.org ssh-ed25519 AAAAx\n" + added},
      // Only a comment that is the mark alone marks a line.
      {"the mark in a longer comment or as a host",
       "h ssh-ed25519 AAAAk clickdeck-demo-board copy\nclickdeck-demo-board ssh-ed25519 AAAAk\n",
       "h ssh-ed25519 AAAAk clickdeck-demo-board copy\nclickdeck-demo-board ssh-ed25519 AAAAk\n" +
           added},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path());
    if (!c.before.empty()) Write(c.before);
    ASSERT_TRUE(PutMarkedKnownHost(Path(), kEntry, kMark));
    EXPECT_EQ(Read(), c.after);
    EXPECT_TRUE(OnlyTheFile());
    ASSERT_TRUE(PutMarkedKnownHost(Path(), kEntry, kMark));
    EXPECT_EQ(Read(), c.after) << "a second time changes nothing";
  }
}

TEST_F(MarkedKnownHostTest, KeepsTheFilesModeAndLeavesAFileThatWouldNotChange) {
  ASSERT_TRUE(PutMarkedKnownHost(Path(), kEntry, kMark));
  EXPECT_EQ(fs::status(Path()).permissions(), fs::perms(0644)) << "a new file";
  chmod(Path().c_str(), 0600);
  ASSERT_TRUE(PutMarkedKnownHost(Path(), "[127.0.0.1]:4001 ssh-ed25519 AAAAnew", kMark));
  EXPECT_EQ(fs::status(Path()).permissions(), fs::perms(0600));
  struct stat before {};
  stat(Path().c_str(), &before);
  ASSERT_TRUE(PutMarkedKnownHost(Path(), "[127.0.0.1]:4001 ssh-ed25519 AAAAnew", kMark));
  struct stat after {};
  stat(Path().c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written again";
}

TEST_F(MarkedKnownHostTest, AFileItCannotReadWholeIsLeftAsItIs) {
  std::string large(2 << 20, '#');
  Write(large);
  EXPECT_FALSE(PutMarkedKnownHost(Path(), kEntry, kMark));
  EXPECT_EQ(Read(), large);
  EXPECT_TRUE(OnlyTheFile());
  EXPECT_FALSE(PutMarkedKnownHost(dir_ + "/missing/known_hosts", kEntry, kMark))
      << "no folder to write in";
}
}  // namespace
