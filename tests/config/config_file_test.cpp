/*
 * Checks how zvt.cfg is split into items, read into ConfigValues and written back. The splitter is
 * tested on plain strings; the file tests work in the fixture's temporary directory and compare
 * raw bytes, so that line ends count too.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/headless_fixture.h"

TEST(SplitConfigItemsTest, ItemsEndAtCommasAndLineEnds) {
  using Items = std::vector<std::string>;
  // A comma ends an item just as a line end does: "ATZ,X4" makes six items of five lines, and ATH0
  // moves from fourth to fifth. Quotes protect a comma, text between a closing quote and the next
  // comma is dropped, and an unclosed quote takes everything up to the end, line end included. A
  // final line end adds no empty item.
  struct Case {
    const char* name;
    std::string contents;
    Items items;
  } cases[] = {
      {"five lines",
       " 2400\r\n1\r\nATZ\r\nATH0\r\nBob Smith\r\n",
       {"2400", "1", "ATZ", "ATH0", "Bob Smith"}},
      {"comma moves the rest",
       "2400\r\n1\r\nATZ,X4\r\nATH0\r\nBob\r\n",
       {"2400", "1", "ATZ", "X4", "ATH0", "Bob"}},
      {"quoted comma", "\"AT&F,X4\"\r\nnext\r\n", {"AT&F,X4", "next"}},
      {"text after a closing quote", "\"ab\"cd,ef\r\n", {"ab", "ef"}},
      {"unclosed quote", "\"abc\r\n", {"abc\r\n"}},
      {"empty line", "a\r\n\r\nc\r\n", {"a", "", "c"}},
      {"leading blanks skipped, trailing kept", "   x  \r\n", {"x  "}},
      {"bare line feeds", "a\nb\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitConfigItems(c.contents), c.items) << c.name;
}

class ConfigFileTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    path_ = root_ + "/zvt.cfg";
  }
  // Binary mode keeps CR and LF as they are on disk; a file that cannot be opened reads as empty.
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& contents) const {
    std::ofstream(path_, std::ios::binary) << contents;
  }
  std::string path_;
};

TEST_F(ConfigFileTest, WritesFiveLinesAndReadsThemBack) {
  ASSERT_TRUE(WriteConfigFile({" 2400", "1", "ATZ", "ATH0", "Bob Smith"}));
  path_ = root_ + "/ZVT.CFG";  // made new, in upper case as DOS names it
  EXPECT_EQ(Read(), " 2400\r\n1\r\nATZ\r\nATH0\r\nBob Smith\r\n");
  ConfigValues values;
  ASSERT_TRUE(ReadConfigFile(values));
  EXPECT_EQ(values.speed, "2400");  // leading blanks are not part of an item
  EXPECT_EQ(values.name, "Bob Smith");
}

TEST_F(ConfigFileTest, AShortFileGivesEmptyValuesForTheMissingOnes) {
  Write("9600\r\n2\r\n");
  // Filled beforehand so that a value the reader skipped would show as "x" instead of empty.
  ConfigValues values{"x", "x", "x", "x", "x"};
  ASSERT_TRUE(ReadConfigFile(values));
  EXPECT_EQ(values.speed, "9600");
  EXPECT_EQ(values.port, "2");
  EXPECT_EQ(values.init, "");
  EXPECT_EQ(values.name, "");
}

TEST_F(ConfigFileTest, AMissingOrUnreadableFileLeavesTheValues) {
  ConfigValues values{"1200", "1", "ATZ", "ATZ", "Bob"};
  EXPECT_FALSE(ReadConfigFile(values));
  // A directory under the file's name can be neither read nor replaced, so reading and writing
  // both fail.
  std::filesystem::create_directory(path_);
  EXPECT_FALSE(ReadConfigFile(values));
  EXPECT_EQ(values.speed, "1200");
  EXPECT_FALSE(WriteConfigFile(values));
}

TEST_F(ConfigFileTest, WritingReplacesALongerFile) {
  Write(std::string(5000, 'x'));
  ASSERT_TRUE(WriteConfigFile({"300", "1", "ATZ", "ATZ", ""}));
  // Read looks at the lower-case name, so the write must have gone into the existing file. None of
  // the 5000 characters may remain, and the empty name still gets its line end.
  EXPECT_EQ(Read(), "300\r\n1\r\nATZ\r\nATZ\r\n\r\n");
}
