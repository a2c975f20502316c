// DIALER.ZVX: the scramble, the line format, damaged files, and the load
// and save on a real directory.
#include "dialer/dialing_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/headless_fixture.h"

namespace {
// Has to equal the password key the headless machine starts with: the file tests scramble their
// samples with it, while the load takes its key from the settings.
const std::string kKey = "ZvK24";

// Takes its text by value because ScramblePassword works in place. The same call also unscrambles,
// since applying the XOR twice gives the text back.
std::string Scrambled(std::string text, const std::string& key = kKey) {
  ScramblePassword(text, key);
  return text;
}

std::string Line(const std::string& name, const std::string& phone, const std::string& password,
                 const std::string& baud) {
  return FitField(name, 20) + FitField(phone, 15) + Scrambled(FitField(password, 15)) +
         FitField(baud, 5) + "\r\n";
}

DirectoryEntry Entry(const std::string& name, const std::string& phone, const std::string& password,
                     const std::string& baud) {
  return {FitField(name, 20), FitField(phone, 15), FitField(password, 15), FitField(baud, 5)};
}

// Entries are numbered from 1, so slot 0 is left as constructed. A blank entry holds fields full
// of blanks, not empty strings.
DirectoryTable BlankTable() {
  DirectoryTable t;
  for (int n = 1; n <= kDirectoryEntries; ++n) t[static_cast<size_t>(n)] = Entry("", "", "", "");
  return t;
}

void ExpectEntry(const DirectoryEntry& got, const DirectoryEntry& want) {
  EXPECT_EQ(got.BoardName, want.BoardName);
  EXPECT_EQ(got.Phone, want.Phone);
  EXPECT_EQ(got.Password, want.Password);
  EXPECT_EQ(got.BaudRate, want.BaudRate);
}
}  // namespace

TEST(ScramblePassword, IsItsOwnInverseAndKeepsPrintableTextAbove127) {
  EXPECT_EQ(Scrambled("ab"), "\xBB\x94");  // 'a' ^ 'Z' ^ 128, 'b' ^ 'v' ^ 128
  // The key has five characters, so the sixth and seventh of the text meet its first two again.
  EXPECT_EQ(Scrambled("abcdefg").substr(5), Scrambled("fg", "Zv")) << "the key starts again";
  EXPECT_EQ(Scrambled("", kKey), "");
  EXPECT_EQ(Scrambled("plain", ""), "plain");
  std::string printable;
  for (int c = 32; c < 127; ++c) printable += static_cast<char>(c);
  for (const std::string& key : {kKey, std::string("~~~~~"), std::string("  !  ")}) {
    std::string s = Scrambled(printable, key);
    // Text and key are both below 128, so their XOR is too, and the final 128 sets the top bit. A
    // scrambled password can therefore never contain a CR or LF that would split its line.
    for (unsigned char c : s) EXPECT_GE(c, 128);
    EXPECT_EQ(Scrambled(s, key), printable);
  }
}

TEST(DirectoryFormat, EveryEntryIsOneLineOf55CharactersAndCrLf) {
  DirectoryTable t = BlankTable();
  t[1] = Entry("Clickdeck Demo BBS", "555-0199", "pw", " 9600");
  std::string file = FormatDialingDirectory(t, kKey);
  ASSERT_EQ(file.size(), 30u * 57u);
  // The file begins with entry 1; slot 0 of the table is not written.
  EXPECT_EQ(file.substr(0, 57), Line("Clickdeck Demo BBS", "555-0199", "pw", " 9600"));
  // The 35 blanks are name and phone. An empty password is not stored as plain blanks: its 15
  // blanks are scrambled like any other text.
  EXPECT_EQ(file.substr(57, 57),
            std::string(35, ' ') + Scrambled(std::string(15, ' ')) + std::string(5, ' ') + "\r\n");
  EXPECT_EQ(t[1].Password, FitField("pw", 15)) << "the entries keep their plain passwords";
}

TEST(DirectoryFormat, DamagedFilesGiveBlankPaddedEntries) {
  // In the cut line, 35 characters fill name and phone and four scrambled ones follow, which give
  // "abcd". The padding has to be added after unscrambling, because blanks put through the key
  // would turn into other characters. A line ends at LF, and a CR counts as part of that end only
  // directly before it.
  struct Case {
    const char* name;
    std::string file;
    DirectoryEntry first, second;
  } cases[] = {
      {"a short line", "Board\r\n" + Line("Two", "2", "p", "300"), Entry("Board", "", "", ""),
       Entry("Two", "2", "p", "300")},
      {"a line cut in the password: the rest is plain blanks",
       FitField("Cut", 35) + Scrambled("abcdefghijklmno").substr(0, 4) + "\r\n",
       Entry("Cut", "", "abcd", ""), Entry("", "", "", "")},
      {"a long line: the rest is ignored",
       Line("Long", "5", "q", "2400").substr(0, 55) + "EXTRA\r\n" + Line("Next", "6", "", ""),
       Entry("Long", "5", "q", "2400"), Entry("Next", "6", "", "")},
      {"Linux line ends", "One\nTwo\n", Entry("One", "", "", ""), Entry("Two", "", "", "")},
      {"a CR that is no line end is data", "A\rB\r\nC", Entry("A\rB", "", "", ""),
       Entry("C", "", "", "")},
      {"an empty file", "", Entry("", "", "", ""), Entry("", "", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectoryTable t = ParseDialingDirectory(c.file, kKey);
    ExpectEntry(t[1], c.first);
    ExpectEntry(t[2], c.second);
    // No case has a thirtieth line, so the entries past the end of the file must be padded as
    // well.
    ExpectEntry(t[30], Entry("", "", "", ""));
  }
}

TEST(DirectoryFormat, LinesAfterTheThirtiethAreIgnored) {
  std::string file;
  for (int n = 1; n <= 31; ++n) file += Line("Board " + std::to_string(n), "", "", "");
  DirectoryTable t = ParseDialingDirectory(file, kKey);
  EXPECT_EQ(t[30].BoardName, FitField("Board 30", 20));
  // Writing the parsed table gives the first 30 lines back byte for byte, 30 * 57 = 1710
  // characters, which also shows that parsing loses nothing.
  EXPECT_EQ(FormatDialingDirectory(t, kKey), file.substr(0, 30 * 57));
}

namespace {
// The helpers go straight to the host's files under root_, past the code being tested, so a load
// or save is checked against the real bytes. Binary mode keeps CR LF and the scrambled characters
// unchanged.
class DirectoryFileTest : public HeadlessTest {
 protected:
  std::string Path(const std::string& name = "DIALER.ZVX") const { return root_ + "/" + name; }
  void Write(const std::string& contents, const std::string& name = "DIALER.ZVX") const {
    std::ofstream(Path(name), std::ios::binary) << contents;
  }
  std::string Read(const std::string& name = "DIALER.ZVX") const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Fills the first and the last entry, so a table shifted by one shows up at either end.
  std::string Sample() const {
    DirectoryTable t = BlankTable();
    t[1] = Entry("Board One", "555-0101", "secret", " 2400");
    t[30] = Entry("Last Board", "555-0130", "x", "9600");
    return FormatDialingDirectory(t, kKey);
  }
};
}  // namespace

TEST_F(DirectoryFileTest, AChangedEntryIsSavedAndLoadedBackAsItWas) {
  Write(Sample());
  ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
  EXPECT_EQ(DirectoryEntryAt(1).Password, FitField("secret", 15));
  DirectoryEntryAt(2) = Entry("New Board", "555-0102", "pw two", "1200");
  ASSERT_EQ(SaveDialingDirectory(), kDirectoryDone);
  // Blanks the entry in memory, so that the text found after the second load can only have come
  // from the file.
  DirectoryEntryAt(2) = Entry("", "", "", "");
  ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
  ExpectEntry(DirectoryEntryAt(2), Entry("New Board", "555-0102", "pw two", "1200"));
  ExpectEntry(DirectoryEntryAt(30), Entry("Last Board", "555-0130", "x", "9600"));
  EXPECT_EQ(Read().substr(57, 57), Line("New Board", "555-0102", "pw two", "1200"));
  // DIALER.$$$ is the new file a save writes on its way; a finished save must not leave it behind.
  EXPECT_FALSE(std::filesystem::exists(Path("DIALER.$$$")));
}

TEST_F(DirectoryFileTest, AShortFileLoadsTheRestBlankAndTheSaveWritesAllThirty) {
  Write(Line("Only One", "1", "", ""));
  ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
  EXPECT_EQ(DirectoryEntryAt(1).BoardName, FitField("Only One", 20));
  ASSERT_EQ(SaveDialingDirectory(), kDirectoryDone);
  EXPECT_EQ(Read().size(), 30u * 57u);
}

TEST_F(DirectoryFileTest, AFileThatCannotBeReadGivesBlankEntriesAndIsNotOverwritten) {
  std::filesystem::create_directory(Path());
  // The table is shared and outlives a load, so a load that fails has to blank it and not leave
  // earlier entries standing.
  DirectoryEntryAt(5) = Entry("Left Over", "", "", "");
  EXPECT_EQ(LoadDialingDirectory(), kDirectoryUnreadable);
  for (int n = 1; n <= kDirectoryEntries; ++n)
    ExpectEntry(DirectoryEntryAt(n), Entry("", "", "", ""));
  // Saving now would put thirty blank entries in place of contents that could not be read.
  EXPECT_EQ(SaveDialingDirectory(), kDirectoryNotSaved);
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(DirectoryFileTest, TheSaveKeepsTheFilesPermissionsNameAndLink) {
  std::filesystem::create_directory(root_ + "/real");
  Write(Sample(), "real/dialer.zvx");
  chmod(Path("real/dialer.zvx").c_str(), 0640);
  // On a host that tells case apart no name here is exactly DIALER.ZVX, so the load has to match
  // it regardless of case. The save has to follow the link as well: renaming a new file onto the
  // link itself would replace it with an ordinary file.
  std::filesystem::create_symlink("real/dialer.zvx", Path("Dialer.Zvx"));
  ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
  DirectoryEntryAt(3) = Entry("Three", "3", "", "");
  ASSERT_EQ(SaveDialingDirectory(), kDirectoryDone);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("Dialer.Zvx")));
  // The third line starts at 2 * 57 = 114.
  EXPECT_EQ(Read("real/dialer.zvx").substr(114, 57), Line("Three", "3", "", ""));
  struct stat st {};
  ASSERT_EQ(stat(Path("real/dialer.zvx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DirectoryFileTest, AWriteThatFailsLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& root);
  } cases[] = {
      {"read-only", [](const std::string& root) { chmod((root + "/DIALER.ZVX").c_str(), 0444); }},
      {"no room for the new file",
       [](const std::string& root) { std::filesystem::create_directory(root + "/DIALER.$$$"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind. Write does not report a failure, so a read-only
    // file still in place could go unnoticed.
    std::filesystem::remove_all(Path("DIALER.$$$"));
    std::filesystem::remove(Path());
    Write(Sample());
    ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
    // Comes after the load, which has to succeed, so that only the save meets the obstacle.
    c.prepare(root_);
    DirectoryEntryAt(1) = Entry("Changed", "", "", "");
    EXPECT_EQ(SaveDialingDirectory(), kDirectoryNotSaved);
    EXPECT_EQ(Read(), Sample());
    EXPECT_EQ(DirectoryEntryAt(1).BoardName, FitField("Changed", 20)) << "kept in memory";
  }
}

TEST_F(DirectoryFileTest, TheKeyComesFromThePasswordKeySetting) {
  HeadlessStop();
  HeadlessOptions options;
  // The new options replace those of the first start, so the drive has to be pointed at root_
  // again or the load would not find the file written below.
  options.settings.drive[2] = root_;
  options.settings.passwordKey = "q!Z7w";
  HeadlessStart(options);
  Write(FitField("Keyed", 35) + Scrambled(FitField("open", 15), "q!Z7w") + "\r\n");
  ASSERT_EQ(LoadDialingDirectory(), kDirectoryDone);
  EXPECT_EQ(DirectoryEntryAt(1).Password, FitField("open", 15));
}
