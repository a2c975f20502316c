/*
 * Runs the DOS file calls against real host directories and checks their error codes, name
 * mapping, searches, times, handles and critical errors. Tests usually lay out files from the host
 * side with Put, act through the DOS calls, and look again through Host and std::filesystem, so
 * both views have to agree. The DiskTest fixture maps C: and D: and can restart the machine in
 * another directory. Tests of drives that are not ready share a global list of answers and a
 * record of calls, which InstallCriticalHandler resets. Wildcard matching and disk geometry are
 * checked from tables without the fixture.
 */
#include "platform/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/dos/disk_internal.h"
#include "platform/interrupts.h"
#include "support/headless_fixture.h"

namespace {
namespace fs = std::filesystem;

// One search result as the transfer area gives it. The attributes are the raw DOS byte, so 33 is
// archive (32) plus read-only (1).
struct Found {
  std::string name;
  uint8_t attributes;
  bool operator==(const Found&) const = default;
};
// Lets a failed comparison of search results print names and attributes instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.name << "/" << int(f.attributes);
}

// Drive C: is the fixture's directory, D: a second one.
class DiskTest : public HeadlessTest {
 protected:
  // Each call makes a new directory for D:, so whoever calls it again must remove the old one
  // first. mkdtemp writes the final name into its argument, which is why the pattern is a local
  // array. Drives are indexed from A = 0, so 2 is C: and 3 is D:.
  HeadlessOptions Options() override {
    char pattern[] = "/tmp/clickdeck-drive-d-XXXXXX";
    driveD_ = mkdtemp(pattern);
    HeadlessOptions o;
    o.settings.drive[2] = root_;
    o.settings.drive[3] = driveD_;
    o.currentDirectory = start_.empty() ? "" : root_ + "/" + start_;
    return o;
  }
  // The machine stops before D:'s directory is deleted from under it.
  void TearDown() override {
    HeadlessTest::TearDown();
    fs::remove_all(driveD_);
  }

  // Restarts the machine in a subdirectory of C:.
  void RestartIn(const std::string& relative) {
    // The order matters: Options() overwrites driveD_, so the old directory goes first, and it
    // reads start_, so that is set before the call.
    HeadlessStop();
    fs::remove_all(driveD_);
    start_ = relative;
    HeadlessStart(Options());
  }

  // Writes straight to the host, past the DOS layer, so the name keeps the exact case given.
  // Missing parent directories are made, and a file already there is overwritten.
  void Put(const std::string& relative, const std::string& text = "x") {
    fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Host(const std::string& relative) { return root_ + "/" + relative; }

  // Reads through a 7-byte buffer so that longer files take several reads, and stops at the first
  // short one. The 16 characters of "first text, long" come as 7, 7 and 2; a length that divides
  // by 7 ends with a read of zero bytes.
  std::string ReadDos(const std::string& name) {
    uint16_t handle = 0, got = 0;
    EXPECT_EQ(DosOpen(name, 0, handle), 0) << name;
    std::string text;
    char buffer[7];
    do {
      EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, got), 0);
      text.append(buffer, got);
    } while (got == sizeof buffer);
    EXPECT_EQ(DosClose(handle), 0);
    return text;
  }

  // Returns the error of the create or the close, for the caller to check; a failed or short write
  // is reported here. The count is 16 bits wide, so the text must stay under 64 KB.
  uint16_t WriteDos(const std::string& name, const std::string& text) {
    uint16_t handle = 0, written = 0;
    if (uint16_t error = DosCreate(name, 0, handle)) return error;
    EXPECT_EQ(DosWrite(handle, text.data(), static_cast<uint16_t>(text.size()), written), 0);
    EXPECT_EQ(written, text.size());
    return DosClose(handle);
  }

  // Collects entries in the order the search gives them, and callers compare that order too. The
  // attribute byte is at offset 21 of the transfer area and the name, ended by a zero, at 30.
  std::vector<Found> FindAll(const std::string& pattern, uint16_t attributes) {
    uint8_t dta[kDtaSize];
    DosSetDta(dta);
    std::vector<Found> found;
    for (uint16_t r = DosFindFirst(pattern, attributes); r == 0; r = DosFindNext())
      found.push_back({reinterpret_cast<const char*>(dta + 30), dta[21]});
    // The area is a local array, so DOS must not keep its address after the return.
    DosSetDta(nullptr);
    return found;
  }

  std::string driveD_;
  std::string start_;
};

// The critical-error handler of the program: answers from a list, in turn.
std::vector<uint8_t> g_answers;
// Global because the handler is installed as a plain function and has no object to keep its record
// in.
std::vector<Registers> g_calls;
// The call is recorded first, so the size of g_calls is the number of this call. With answers {1,
// 0} the first call gets 1, the second 0, and later ones 0 again, as the last answer repeats. The
// list must not be empty.
void CriticalHandler(Registers& r) {
  g_calls.push_back(r);
  r.set_al(g_answers[std::min(g_calls.size(), g_answers.size()) - 1]);
}
// Clearing the record also restarts the answers from the first, since the handler picks them by
// the number of calls.
void InstallCriticalHandler(std::vector<uint8_t> answers) {
  g_answers = std::move(answers);
  g_calls.clear();
  DosSetVector(0x24, HandlerAddress(CriticalHandler));
}
}  // namespace

// A name created new is upper case, as DOS makes it; a file that is there is
// found in any case and keeps its name.
TEST_F(DiskTest, CreateNamesNewFilesInUpperCaseAndTruncatesTheOneThere) {
  ASSERT_EQ(WriteDos("C:\\Notes.Txt", "first text, long"), 0);
  EXPECT_TRUE(fs::exists(Host("NOTES.TXT")));
  EXPECT_EQ(ReadDos("notes.txt"), "first text, long");
  ASSERT_EQ(WriteDos("notes.txt", "short"), 0);
  EXPECT_EQ(ReadDos("c:Notes.txt"), "short");
  // The file just made is the root's one entry at this point, so looking at the first is enough. A
  // file put there earlier would break this check.
  EXPECT_EQ(fs::directory_iterator(root_)->path().filename(), "NOTES.TXT");

  Put("call1.cap", "old");
  ASSERT_EQ(WriteDos("CALL1.CAP", "new"), 0);
  EXPECT_EQ(ReadDos("call1.cap"), "new");
  // Needs a host file system that tells case apart; on one that folds it, the upper-case name
  // would be found as well.
  EXPECT_FALSE(fs::exists(Host("CALL1.CAP"))) << "the file there keeps its name";

  // A replacement moved to a new name, and over a file that is there.
  Put("ONE.NEW", "1");
  ASSERT_EQ(DosReplaceFile("one.new", "dialer.zvx"), 0);
  EXPECT_EQ(ReadDos("DIALER.ZVX"), "1");
  EXPECT_TRUE(fs::exists(Host("DIALER.ZVX")));
  Put("TWO.NEW", "2");
  // DosRename refuses a target that exists; this call takes its place, and the target's own
  // lower-case spelling stays.
  ASSERT_EQ(DosReplaceFile("TWO.NEW", "CALL1.CAP"), 0);
  EXPECT_EQ(ReadDos("call1.cap"), "2");
  EXPECT_FALSE(fs::exists(Host("CALL1.CAP")));
}

TEST_F(DiskTest, OpenAccessModesOfDos2AndDos3) {
  Put("FILE.DAT", "abc");
  struct Case {
    uint8_t mode;
    uint16_t error;
    bool canRead, canWrite;
  };
  // The low three bits choose read, write or both, bits 4 to 6 the sharing mode and bit 7
  // inheritance. C2h is thus 80h + 40h + 2, read and write. The refused ones are access 3, sharing
  // mode 5 (50h) and the reserved bit 3 (08h).
  const Case cases[] = {
      {0x00, 0, true, false},
      {0x01, 0, false, true},
      {0x02, 0, true, true},
      {0x20, 0, true, false},
      {0x40, 0, true, false},
      {0x12, 0, true, true},
      {0xC2, 0, true, true},
      {0x03, dos_error::kInvalidAccess, false, false},
      {0x50, dos_error::kInvalidAccess, false, false},
      {0x08, dos_error::kInvalidAccess, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode));
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("FILE.DAT", c.mode, handle), c.error);
    // A refused open gives no handle to test, so these rows end here.
    if (c.error) continue;
    char byte = 'z';
    uint16_t count = 0;
    EXPECT_EQ(DosRead(handle, &byte, 1, count) == 0, c.canRead);
    uint32_t position = 0;
    // In readable modes the read has moved the position to 1. Going back to 0 puts the "Q" on the
    // first byte in each writable mode, which gives "Qbc" at the end.
    ASSERT_EQ(DosSeek(handle, 0, 0, position), 0);
    EXPECT_EQ(DosWrite(handle, "Q", 1, count) == 0, c.canWrite);
    EXPECT_EQ(DosClose(handle), 0);
  }
  std::ifstream in(Host("FILE.DAT"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Qbc");
}

// A FIFO, a device or a socket under a file's name is refused at once with
// "access denied": an open would wait for a FIFO's writer, a read for its
// data. A link to a plain file still opens.
TEST_F(DiskTest, OnlyPlainFilesOpenAndNothingElseHangsTheCall) {
  ASSERT_EQ(mkfifo(Host("PIPE.DAT").c_str(), 0644), 0);
  // A link to a device that never runs out of data, so following links must not let a device
  // through.
  fs::create_symlink("/dev/zero", Host("ZERO.DAT"));
  Put("REAL.DAT", "real");
  fs::create_symlink(Host("REAL.DAT"), Host("LINK.DAT"));
  for (const char* name : {"PIPE.DAT", "ZERO.DAT"}) {
    SCOPED_TRACE(name);
    for (uint8_t mode : {0, 1, 2}) {
      uint16_t handle = 0;
      EXPECT_EQ(DosOpen(name, mode, handle), dos_error::kAccessDenied);
    }
    uint16_t handle = 0;
    // Creating over them is refused as well, and the check after the loop shows that the FIFO was
    // not replaced by a plain file.
    EXPECT_EQ(DosCreate(name, 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(DosExtendedError(), dos_error::kAccessDenied);
  }
  EXPECT_TRUE(fs::is_fifo(Host("PIPE.DAT")));
  EXPECT_EQ(ReadDos("LINK.DAT"), "real");
  // What opens reads and writes as before (it does not stay non-blocking).
  ASSERT_EQ(WriteDos("REAL.DAT", "again"), 0);
  EXPECT_EQ(ReadDos("REAL.DAT"), "again");
}

TEST_F(DiskTest, FailuresAnswerTheirDosCodesAndExtendedError) {
  Put("SUB/THERE.TXT");
  uint16_t handle = 0, count = 0;
  uint32_t position = 0;
  char buffer[4];
  struct Case {
    const char* what;
    // Held as a function so that the call runs inside the loop, and the extended error read right
    // after it belongs to this row.
    std::function<uint16_t()> call;
    uint16_t error;
  };
  // Near neighbours answer differently: a missing file is "file not found" but a missing directory
  // on the way "path not found", and a pattern gives the first when opened and the second when
  // created.
  const Case cases[] = {
      {"missing file", [&] { return DosOpen("NOPE.TXT", 0, handle); }, dos_error::kFileNotFound},
      {"missing directory", [&] { return DosOpen("NODIR\\THERE.TXT", 0, handle); },
       dos_error::kPathNotFound},
      {"file used as directory", [&] { return DosOpen("SUB\\THERE.TXT\\X", 0, handle); },
       dos_error::kPathNotFound},
      {"unmapped drive", [&] { return DosOpen("Q:\\THERE.TXT", 0, handle); },
       dos_error::kInvalidDrive},
      {"not a drive letter", [&] { return DosOpen("1:\\THERE.TXT", 0, handle); },
       dos_error::kInvalidDrive},
      {"open a directory", [&] { return DosOpen("SUB", 0, handle); }, dos_error::kAccessDenied},
      {"open a pattern", [&] { return DosOpen("SUB\\*.TXT", 0, handle); },
       dos_error::kFileNotFound},
      {"create a pattern", [&] { return DosCreate("SUB\\?.TXT", 0, handle); },
       dos_error::kPathNotFound},
      {"create over a directory", [&] { return DosCreate("SUB", 0, handle); },
       dos_error::kAccessDenied},
      {"create a directory entry", [&] { return DosCreate("NEW", dos_attr::kDirectory, handle); },
       dos_error::kAccessDenied},
      {"read a closed handle", [&] { return DosRead(9, buffer, 4, count); },
       dos_error::kInvalidHandle},
      {"handle past the table", [&] { return DosClose(200); }, dos_error::kInvalidHandle},
      {"seek origin 3", [&] { return DosSeek(0, 0, 3, position); }, dos_error::kInvalidFunction},
      {"change to a missing directory", [&] { return DosChangeDirectory("\\NOWHERE"); },
       dos_error::kPathNotFound},
      {"change to a file", [&] { return DosChangeDirectory("SUB\\THERE.TXT"); },
       dos_error::kPathNotFound},
      {"find in a missing directory", [&] { return DosFindFirst("NODIR\\*.*", 0); },
       dos_error::kPathNotFound},
      {"find nothing", [&] { return DosFindFirst("*.ZZZ", 0); }, dos_error::kNoMoreFiles},
      {"current directory of drive 27",
       [&] {
         std::string path;
         return DosGetCurrentDirectory(27, path);
       },
       dos_error::kInvalidDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.error);
    EXPECT_EQ(DosExtendedError(), c.error);
  }
  // The refused creates must leave nothing on the host, neither a file with a literal "?" in its
  // name nor a directory.
  EXPECT_FALSE(fs::exists(Host("SUB/?.TXT")));
  EXPECT_FALSE(fs::exists(Host("NEW")));
}

TEST_F(DiskTest, EachComponentIsFoundWithoutRegardToCase) {
  Put("Term/Sub Dir/ReadMe.txt", "hello");
  Put("zv11s", "splash");
  for (const char* name : {"term\\SUB DIR\\readme.TXT", "C:/TERM/sub dir/README.TXT",
                           "\\Term\\.\\Sub Dir\\..\\Sub Dir\\ReadMe.txt"})
    EXPECT_EQ(ReadDos(name), "hello") << name;
  // A name ending in "." has no extension.
  EXPECT_EQ(ReadDos("zv11S."), "splash");
  // The host path comes back in the spelling on disk, not in the one asked for.
  EXPECT_EQ(DosToHostPath("TERM\\SUB DIR\\README.TXT"), Host("Term/Sub Dir/ReadMe.txt"));
}

TEST_F(DiskTest, ExactCaseWinsWhenNamesDifferOnlyInCase) {
  Put("a.txt", "lower");
  Put("A.TXT", "upper");
  EXPECT_EQ(ReadDos("a.txt"), "lower");
  EXPECT_EQ(ReadDos("A.TXT"), "upper");
  EXPECT_EQ(ReadDos("A.tXt"), "upper");  // the one DOS shows as A.TXT
  // Both files would show as A.TXT. The one spelled that way keeps the name, and the other is
  // listed as A~1.TXT, which also opens it.
  EXPECT_EQ(FindAll("*.*", 0), (std::vector<Found>{{"A.TXT", 32}, {"A~1.TXT", 32}}));
  EXPECT_EQ(ReadDos("A~1.TXT"), "lower");
}

TEST_F(DiskTest, TransferAreaHasTheDosLayout) {
  Put("HELLO.TXT", "12345");
  struct tm when {};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 17;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 30;
  // Minus one leaves it to mktime whether daylight saving applies, so the file gets 13:45:30 local
  // time in any zone.
  when.tm_isdst = -1;
  time_t t = mktime(&when);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("HELLO.TXT").c_str(), times, 0), 0);

  uint8_t dta[kDtaSize + 1];
  // The filler makes bytes that the search leaves alone visible, and the extra byte at the end
  // catches a write past the area.
  std::memset(dta, 0xAA, sizeof dta);
  DosSetDta(dta);
  EXPECT_EQ(DosGetDta(), dta);
  ASSERT_EQ(DosFindFirst("C:\\*.*", 0), 0);
  EXPECT_EQ(dta[0], 3);  // drive C
  EXPECT_EQ(dta[21], dos_attr::kArchive);
  // Hours, minutes and seconds are packed as 5, 6 and 5 bits, the seconds in units of two: 30
  // seconds become 15.
  EXPECT_EQ(dta[22] | dta[23] << 8, 13 << 11 | 45 << 5 | 15);
  // The year counts from 1980, here 44, and the month from 1, so tm_mon 2 becomes 3.
  EXPECT_EQ(dta[24] | dta[25] << 8, (2024 - 1980) << 9 | 3 << 5 | 17);
  EXPECT_EQ(dta[26] | dta[27] << 8 | dta[28] << 16 | dta[29] << 24, 5);
  // Ten characters are compared, so the zero that ends the name is checked too.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 30), 10), std::string("HELLO.TXT\0", 10));
  EXPECT_EQ(dta[42], 0);
  EXPECT_EQ(dta[kDtaSize], 0xAA);  // nothing past the 43 bytes
  EXPECT_EQ(DosFindNext(), dos_error::kNoMoreFiles);
  EXPECT_EQ(DosExtendedError(), dos_error::kNoMoreFiles);
}

TEST_F(DiskTest, FindNextFollowsWhicheverAreaIsSet) {
  Put("ONE");
  Put("TWO");
  Put("X/THREE");
  uint8_t first[kDtaSize], second[kDtaSize];
  DosSetDta(first);
  ASSERT_EQ(DosFindFirst("*.*", 0), 0);
  DosSetDta(second);
  ASSERT_EQ(DosFindFirst("X\\*.*", 0), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(second + 30), "THREE");
  DosSetDta(first);
  // The search of X ran in between, yet this one goes on with "TWO": where a search stands goes
  // with the area, not with the last call.
  ASSERT_EQ(DosFindNext(), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(first + 30), "TWO");
  DosSetDta(second);
  EXPECT_EQ(DosFindNext(), dos_error::kNoMoreFiles);
}

TEST_F(DiskTest, AttributeFilterFindsSpecialEntriesOnlyWhenAsked) {
  Put("plain.txt");
  Put("locked.txt");
  // Without write permission on the host the file shows as read-only, 32 + 1 = 33.
  fs::permissions(Host("locked.txt"), fs::perms::owner_read | fs::perms::group_read);
  Put(".hidden");
  Put("SUB/inner.txt");
  Put(".secret/x");
  const Found plain{"PLAIN.TXT", 32}, locked{"LOCKED.TXT", 33}, hidden{"HIDDEN~1", 34},
      sub{"SUB", 16}, secret{"SECRET~1", 18};
  struct Case {
    const char* pattern;
    uint16_t attributes;
    std::vector<Found> expected;
  };
  // Read-only and archive entries come without being asked for, hidden ones and directories only
  // with their bit. ".secret" is both (16 + 2 = 18), so just the row with 63 lists it. The volume
  // bit alone finds nothing. Results are in order of their DOS names, not of the host's.
  const Case cases[] = {
      {"*.*", 0, {locked, plain}},
      {"*.*", dos_attr::kReadOnly | dos_attr::kArchive, {locked, plain}},
      {"*.*", dos_attr::kDirectory, {locked, plain, sub}},
      {"*.*", dos_attr::kHidden, {hidden, locked, plain}},
      {"*.*", 63, {hidden, locked, plain, secret, sub}},
      {"*.*", dos_attr::kVolume, {}},
      {"SUB\\*.*", dos_attr::kDirectory, {{".", 16}, {"..", 16}, {"INNER.TXT", 32}}},
      {"SUB\\*.*", 0, {{"INNER.TXT", 32}}},
      {"SUB\\..", dos_attr::kDirectory, {{"..", 16}}},
      {"\\SUB", dos_attr::kDirectory, {sub}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " attributes " << c.attributes);
    EXPECT_EQ(FindAll(c.pattern, c.attributes), c.expected);
  }
}

TEST(DosNames, WildcardsMatchDosStyle) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // The extension starts at the last dot, so "*.gz" takes "archive.tar.gz" and "*.txt" refuses
  // "notes.txt.bak". A pattern without a dot wants a name without extension, while "*.*" takes
  // everything here. What follows a star within its part is ignored ("a*b.zip" takes "axxx.zip"),
  // and a "?" may stand for nothing at the end of a part, though "?.txt" does not match ".txt".
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*.*", ".", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.", "readme", true},
      {"*.", "readme.txt", false},
      {"*.txt", "notes.TXT", true},
      {"*.txt", "notes.txt.bak", false},
      {"*.gz", "archive.tar.gz", true},
      {"?.txt", "a.txt", true},
      {"?.txt", ".txt", false},
      {"??.txt", "a.txt", true},
      {"???", "ab", true},
      {"?", "abc", false},
      {"a*b.zip", "axxx.zip", true},
      {"long*.*", "longfilename.html", true},
      {"*.htm", "index.html", false},
      {"NOTES.TXT", "notes.txt", true},
      {"NOTES.TXT", "notes.tx", false},
      {"zv11s.", "ZV11S", true},
      {"..", "..", true},
      {"..", ".", false},
      {"*.zip", "OLDZIP", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST_F(DiskTest, LongNamesGetStableShortAliasesThatOtherCallsAccept) {
  Put("longfilename.html", "page");
  Put("longfilename.txt", "text");
  Put("LongFileNote.txt", "note");
  Put("my file+1.txt", "blank");
  Put("archive.tar.gz", "gz");
  // A real file with an alias's shape keeps its name, so the other long .txt names are numbered
  // from 2.
  Put("LONGFI~1.TXT", "real");
  Put("Short.txt", "short");
  std::vector<std::pair<std::string, std::string>> names;
  for (const DosDirEntry& e : ListDosNames(root_)) names.push_back({e.hostName, e.dosName});
  // Numbers are given in the host names' byte order, where capitals come first: "LongFileNote.txt"
  // takes ~2 before "longfilename.txt" takes ~3. The .html file gets ~1, because LONGFI~1.HTM does
  // not clash with LONGFI~1.TXT. In "my file+1.txt" the blank is left out before the first six
  // characters are taken.
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                       {"LONGFI~1.TXT", "LONGFI~1.TXT"},
                       {"LongFileNote.txt", "LONGFI~2.TXT"},
                       {"Short.txt", "SHORT.TXT"},
                       {"archive.tar.gz", "ARCHIV~1.GZ"},
                       {"longfilename.html", "LONGFI~1.HTM"},
                       {"longfilename.txt", "LONGFI~3.TXT"},
                       {"my file+1.txt", "MYFILE~1.TXT"},
                   }));
  EXPECT_EQ(ReadDos("longfi~3.txt"), "text");
  EXPECT_EQ(ReadDos("MYFILE~1.TXT"), "blank");
  EXPECT_EQ(ReadDos("my file+1.txt"), "blank");  // the long name itself works too
  // Patterns match the long names and the aliases.
  EXPECT_EQ(FindAll("*.htm", 0), (std::vector<Found>{{"LONGFI~1.HTM", 32}}));
  // The pattern matches the long host name here, though the result still shows the alias with
  // three letters of extension.
  EXPECT_EQ(FindAll("*.html", 0), (std::vector<Found>{{"LONGFI~1.HTM", 32}}));
  EXPECT_EQ(FindAll("*.gz", 0), (std::vector<Found>{{"ARCHIV~1.GZ", 32}}));
  EXPECT_EQ(FindAll("longfile*.*", 0).size(), 3u);
  EXPECT_EQ(FindAll("longfi~2.*", 0), (std::vector<Found>{{"LONGFI~2.TXT", 32}}));
}

TEST_F(DiskTest, ReadOnlyAndHiddenFiles) {
  uint16_t handle = 0, written = 0;
  // The attribute binds later opens, not the handle that creates the file; otherwise a read-only
  // file could not be filled.
  ASSERT_EQ(DosCreate("LOCKED.DAT", dos_attr::kReadOnly, handle), 0);
  EXPECT_EQ(DosWrite(handle, "data", 4, written), 0);  // the creating handle may write
  EXPECT_EQ(written, 4);
  ASSERT_EQ(DosClose(handle), 0);
  EXPECT_EQ(fs::status(Host("LOCKED.DAT")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(FindAll("LOCKED.DAT", 0), (std::vector<Found>{{"LOCKED.DAT", 33}}));
  EXPECT_EQ(DosOpen("LOCKED.DAT", 1, handle), dos_error::kAccessDenied);
  EXPECT_EQ(DosOpen("LOCKED.DAT", 2, handle), dos_error::kAccessDenied);
  EXPECT_EQ(DosCreate("LOCKED.DAT", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.DAT"), dos_error::kAccessDenied);
  EXPECT_EQ(ReadDos("LOCKED.DAT"), "data");

  Put(".profile", "dot");
  // Without an extension the name is cut to PROFIL~1, and the leading dot turns into the hidden
  // bit, 32 + 2 = 34.
  EXPECT_EQ(FindAll("*.*", dos_attr::kHidden),
            (std::vector<Found>{{"LOCKED.DAT", 33}, {"PROFIL~1", 34}}));
  EXPECT_EQ(ReadDos(".profile"), "dot");
  EXPECT_EQ(ReadDos("PROFIL~1"), "dot");
}

TEST_F(DiskTest, RenameAndDelete) {
  Put("OLD.TXT", "moved");
  Put("TAKEN.TXT", "stays");
  Put("SUB/KEEP.TXT");
  EXPECT_EQ(DosRename("old.txt", "SUB\\New.Txt"), 0);
  EXPECT_FALSE(fs::exists(Host("OLD.TXT")));
  EXPECT_EQ(ReadDos("SUB\\NEW.TXT"), "moved");
  // A rename keeps the case given for the new name, where a create would have made it upper case.
  EXPECT_TRUE(fs::exists(Host("SUB/New.Txt")));

  EXPECT_EQ(DosRename("SUB\\NEW.TXT", "taken.txt"), dos_error::kAccessDenied);
  EXPECT_EQ(ReadDos("TAKEN.TXT"), "stays");
  EXPECT_EQ(DosRename("MISSING.TXT", "X.TXT"), dos_error::kFileNotFound);
  // Moving to another drive is refused, not turned into a copy.
  EXPECT_EQ(DosRename("TAKEN.TXT", "D:\\TAKEN.TXT"), dos_error::kNotSameDevice);
  EXPECT_EQ(DosRename("TAKEN.TXT", "NODIR\\TAKEN.TXT"), dos_error::kPathNotFound);
  EXPECT_EQ(DosRename("SUB", "RENAMED"), 0);  // directories too
  EXPECT_TRUE(fs::exists(Host("RENAMED/KEEP.TXT")));
  EXPECT_EQ(DosRename("\\", "X"), dos_error::kAccessDenied);

  EXPECT_EQ(DosDelete("taken.TXT"), 0);
  EXPECT_FALSE(fs::exists(Host("TAKEN.TXT")));
  EXPECT_EQ(DosDelete("TAKEN.TXT"), dos_error::kFileNotFound);
  EXPECT_EQ(DosDelete("RENAMED"), dos_error::kAccessDenied);
  EXPECT_TRUE(fs::exists(Host("RENAMED")));
}

TEST_F(DiskTest, DeleteWithAPatternRemovesPlainFilesOnly) {
  Put("UPTEMP/A.ZIP");
  Put("UPTEMP/long name.lzh");
  Put("UPTEMP/.hidden");
  Put("UPTEMP/LOCKED");
  fs::permissions(Host("UPTEMP/LOCKED"), fs::perms::owner_read);
  Put("UPTEMP/DIR/INNER");
  // Takes the two ordinary files, the one with the long name included, and passes over hidden,
  // read-only and directory entries without an error.
  EXPECT_EQ(DosDelete("c:\\uptemp\\*.*"), 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Host("UPTEMP"))) left.push_back(e.path().filename());
  // A directory iterator promises no order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", "DIR", "LOCKED"}));
  // With nothing left that it may delete, the same pattern now answers that no file was found.
  EXPECT_EQ(DosDelete("c:\\uptemp\\*.*"), dos_error::kFileNotFound);
}

TEST_F(DiskTest, FileDateAndTimeRoundTrip) {
  ASSERT_EQ(WriteDos("STAMP.TXT", "x"), 0);
  // The values stand for 9:30:42, as 21 units of two seconds, on 30 June 1994.
  const uint16_t time = 9 << 11 | 30 << 5 | 21, date = (1994 - 1980) << 9 | 6 << 5 | 30;
  uint16_t handle = 0, written = 0;
  ASSERT_EQ(DosOpen("STAMP.TXT", 2, handle), 0);
  ASSERT_EQ(DosSetFileTime(handle, time, date), 0);
  ASSERT_EQ(DosWrite(handle, "more", 4, written), 0);  // the set time survives the write
  ASSERT_EQ(DosClose(handle), 0);

  uint16_t gotTime = 0, gotDate = 0;
  ASSERT_EQ(DosOpen("STAMP.TXT", 0, handle), 0);
  ASSERT_EQ(DosGetFileTime(handle, gotTime, gotDate), 0);
  EXPECT_EQ(gotTime, time);
  EXPECT_EQ(gotDate, date);
  struct stat st {};
  ASSERT_EQ(stat(Host("STAMP.TXT").c_str(), &st), 0);
  // The DOS stamp has to be the host's modification time in local time. struct tm counts years
  // from 1900 and months from 0, hence 94 and 5.
  struct tm local {};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year, 94);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 30);
  EXPECT_EQ(local.tm_hour, 9);
  EXPECT_EQ(local.tm_min, 30);
  EXPECT_EQ(local.tm_sec, 42);

  // Month 13, 31 February and hour 24 are refused rather than carried over into the next month or
  // day.
  for (auto [badTime, badDate] : std::vector<std::pair<uint16_t, uint16_t>>{
           {0, (14 << 9) | (13 << 5) | 1}, {0, (14 << 9) | (2 << 5) | 31}, {24 << 11, date}})
    EXPECT_EQ(DosSetFileTime(handle, badTime, badDate), dos_error::kInvalidData);
  EXPECT_EQ(DosClose(handle), 0);
}

TEST_F(DiskTest, OldFilesShowTheEarliestDosDate) {
  Put("ANCIENT");
  struct timespec times[2] = {{86400, 0}, {86400, 0}};  // 2 January 1970
  ASSERT_EQ(utimensat(AT_FDCWD, Host("ANCIENT").c_str(), times, 0), 0);
  // The starting values differ from the expected ones, so both have to be stored by the call.
  uint16_t handle = 0, time = 1, date = 0;
  ASSERT_EQ(DosOpen("ANCIENT", 0, handle), 0);
  ASSERT_EQ(DosGetFileTime(handle, time, date), 0);
  EXPECT_EQ(time, 0);
  // Year 0 means 1980, so this is 1 January 1980, with the time at midnight.
  EXPECT_EQ(date, 1 << 5 | 1);
  DosClose(handle);
}

TEST_F(DiskTest, SeekAndTruncate) {
  ASSERT_EQ(WriteDos("SEEK.DAT", "0123456789"), 0);
  uint16_t handle = 0, count = 0;
  uint32_t position = 0;
  char byte = 0;
  ASSERT_EQ(DosOpen("SEEK.DAT", 2, handle), 0);
  // From the end of ten bytes, 3 back is 7; then 2 back from there is 5, so the read gets "5" and
  // moves on to 6. Going 20 back from 6 would land before the start and fails.
  EXPECT_EQ(DosSeek(handle, -3, 2, position), 0);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(DosSeek(handle, -2, 1, position), 0);
  EXPECT_EQ(position, 5u);
  ASSERT_EQ(DosRead(handle, &byte, 1, count), 0);
  EXPECT_EQ(byte, '5');
  EXPECT_EQ(DosSeek(handle, -20, 1, position), dos_error::kSeekError);
  EXPECT_EQ(DosSeek(handle, 4, 0, position), 0);
  EXPECT_EQ(DosWrite(handle, "", 0, count), 0);  // a write of nothing ends the file here
  EXPECT_EQ(DosSeek(handle, 0, 2, position), 0);
  EXPECT_EQ(position, 4u);
  DosClose(handle);
  EXPECT_EQ(fs::file_size(Host("SEEK.DAT")), 4u);
}

TEST_F(DiskTest, HandleTableHoldsFifteenFiles) {
  Put("F");
  std::vector<uint16_t> handles;
  uint16_t handle = 0;
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(DosOpen("F", 0, handle), 0);
    // Handles 0 to 4 belong to the standard devices, so files start at 5.
    EXPECT_GE(handle, 5);
    handles.push_back(handle);
  }
  EXPECT_EQ(DosOpen("F", 0, handle), dos_error::kTooManyOpenFiles);
  EXPECT_EQ(DosCreate("G", 0, handle), dos_error::kTooManyOpenFiles);
  // The create must fail for want of a handle before it touches the disk.
  EXPECT_FALSE(fs::exists(Host("G")));
  ASSERT_EQ(DosClose(handles[3]), 0);
  EXPECT_EQ(DosClose(handles[3]), dos_error::kInvalidHandle);
  ASSERT_EQ(DosOpen("F", 0, handle), 0);
  // The closed handle is the one free place in the table, so the next open has to get it.
  EXPECT_EQ(handle, handles[3]);
}

// The file-size limit stands in for a full disk: the write that passes it
// comes back short, and the program runs on.
TEST_F(DiskTest, FullDiskGivesAShortWrite) {
  Put("FULL.DAT", "");
  // Starts at 99 so that the zero checked below must come from the call.
  uint16_t handle = 0, written = 99;
  ASSERT_EQ(DosOpen("FULL.DAT", 1, handle), 0);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tight = old;
  // Just the soft limit is lowered; the hard one stays, so that the old value can be set again
  // without privileges.
  tight.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  uint16_t error = DosWrite(handle, "abc", 3, written);
  // Restored before the checks, since the limit holds for the whole process and would also stop a
  // test log written to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(written, 0);
  DosClose(handle);
}

TEST_F(DiskTest, StandardDevicesTakeTheirHandles) {
  uint16_t count = 9;
  char buffer[4];
  EXPECT_EQ(DosRead(0, buffer, 4, count), 0);
  // Standard input answers as at its end: no error and zero bytes.
  EXPECT_EQ(count, 0);
  // Handle 4 is the DOS printer device, so its bytes land in the headless printer's record.
  EXPECT_EQ(DosWrite(4, "PRN", 3, count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(HeadlessPrinted(), "PRN");
}

TEST_F(DiskTest, NamesNeverReachOutsideTheDrive) {
  Put("SUB/x");
  const std::string outside = fs::path(root_).parent_path();
  for (const char* name : {"..\\passwd", "\\..\\etc\\passwd", "SUB\\..\\..\\etc\\passwd",
                           "/etc/passwd", "C:..\\..\\..\\etc\\passwd"}) {
    SCOPED_TRACE(name);
    uint16_t handle = 0;
    uint16_t error = DosOpen(name, 0, handle);
    EXPECT_TRUE(error == dos_error::kPathNotFound || error == dos_error::kFileNotFound) << error;
    std::string host = DosToHostPath(name);
    // An empty path means no mapping. Otherwise the path must begin with the root and its slash;
    // without the slash a sibling directory whose name starts alike would pass.
    EXPECT_TRUE(host.empty() || host.rfind(root_ + "/", 0) == 0) << host;
  }
  EXPECT_EQ(DosChangeDirectory(".."), dos_error::kPathNotFound);
  EXPECT_EQ(DosFindFirst("..\\*.*", 16), dos_error::kPathNotFound);
  uint16_t handle = 0;
  EXPECT_EQ(DosCreate("..\\ESCAPE.TXT", 0, handle), dos_error::kPathNotFound);
  EXPECT_FALSE(fs::exists(outside + "/ESCAPE.TXT"));
}

// Two ways of counting drives meet here. Selecting a drive and asking for the current one count
// from A = 0; asking for a directory takes 0 for the current drive and then counts from A = 1, so
// D: is 3 in the first and 4 in the second.
TEST_F(DiskTest, DrivesKeepTheirOwnCurrentDirectories) {
  Put("TERM/SUB/f");
  fs::create_directories(driveD_ + "/Downloads");
  std::string path;
  EXPECT_EQ(DosGetCurrentDrive(), 2);
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(DosChangeDirectory("term\\sub"), 0);
  EXPECT_EQ(DosChangeDirectory("d:downloads"), 0);
  EXPECT_EQ(DosGetCurrentDrive(), 2);  // changing D:'s directory stays on C:
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  EXPECT_EQ(path, "TERM\\SUB");
  EXPECT_EQ(DosGetCurrentDirectory(4, path), 0);
  // "Downloads" has nine letters, one more than a DOS name holds, so the path shows its alias.
  EXPECT_EQ(path, "DOWNLO~1");
  EXPECT_EQ(DosToHostPath("."), Host("TERM/SUB"));

  // The answer is the number of drives, and it is the same 26 when the choice fails, so success
  // shows only in the current drive.
  EXPECT_EQ(DosSelectDrive(3), 26);
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  EXPECT_EQ(DosToHostPath("."), driveD_ + "/Downloads");
  // Relative to C:'s own directory, though D: is current.
  EXPECT_EQ(DosToHostPath("C:f"), Host("TERM/SUB/f"));
  EXPECT_EQ(DosSelectDrive(16), 26);  // Q: is not mapped: D: stays current
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  EXPECT_EQ(DosSelectDrive(2), 26);
  EXPECT_EQ(DosChangeDirectory("\\"), 0);
  EXPECT_EQ(DosGetCurrentDirectory(3, path), 0);
  EXPECT_EQ(path, "");
  EXPECT_EQ(DosChangeDirectory("C:\\TERM\\"), 0);
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  EXPECT_EQ(path, "TERM");

  uint8_t major = 0, minor = 0;
  DosGetVersion(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
}

TEST_F(DiskTest, ChangeDirectoryRefusesPathsLongerThanDosHolds) {
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "DIRNAME" + std::to_string(i) + "/";
  fs::create_directories(Host(deep));
  std::string dos = deep;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  // Each part is 8 letters and a separator. Six of them make 54 characters, or 53 without the last
  // backslash; all eight make 71.
  EXPECT_EQ(DosChangeDirectory(dos.substr(0, 6 * 9)), 0);        // 53 characters
  EXPECT_EQ(DosChangeDirectory(dos), dos_error::kPathNotFound);  // 71
  std::string path;
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  // The refused change leaves the directory set before it.
  EXPECT_EQ(path.size(), 53u);
}

TEST_F(DiskTest, StartsInTheDriveThatHoldsTheStartDirectory) {
  Put("Projects/Clickdeck/readme");
  RestartIn("Projects/Clickdeck");
  std::string path;
  EXPECT_EQ(DosGetCurrentDrive(), 2);
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  // The start directory is given in host spelling and shown in DOS form; "Clickdeck" is nine
  // letters long and so gets an alias.
  EXPECT_EQ(path, "PROJECTS\\CLICKD~1");
  EXPECT_EQ(DosToHostPath("."), Host("Projects/Clickdeck"));
  EXPECT_EQ(ReadDos("readme"), "x");
}

TEST_F(DiskTest, LongestMappingHoldingTheStartDirectoryWins) {
  Put("inner/work/file");
  HeadlessStop();
  HeadlessOptions o;
  o.settings.drive[2] = root_;
  // Both C: and F: hold the start directory. F: is mapped deeper and wins, and the current
  // directory is counted from its root, so it is WORK, not INNER\WORK.
  o.settings.drive[5] = root_ + "/inner";
  o.currentDirectory = root_ + "/inner/work";
  HeadlessStart(o);
  std::string path;
  EXPECT_EQ(DosGetCurrentDrive(), 5);
  EXPECT_EQ(DosGetCurrentDirectory(0, path), 0);
  EXPECT_EQ(path, "WORK");
}

TEST(DiskGeometry, FreeSpaceIsCappedBelowTwoGigabytes) {
  struct Case {
    uint64_t total, free;
    DosDiskGeometry expected;
  };
  constexpr uint64_t MB = 1 << 20, GB = 1ull << 30;
  // Columns are sectors per cluster, bytes per sector, free and total clusters. The cluster
  // doubles until the total fits 16 bits: 100 MB is 204800 sectors, at 4 to a cluster 51200. It
  // stops at 64 sectors, or 32 KB, where 2 GB would be 65536 clusters and is cut to 65535.
  const Case cases[] = {
      {1440 * 1024, 700 * 1024, {1, 512, 1400, 2880}},
      {32 * MB - 512, 32 * MB - 512, {1, 512, 65535, 65535}},
      {32 * MB + 512, 1024, {2, 512, 1, 32768}},
      {100 * MB, 10 * MB, {4, 512, 5120, 51200}},
      {2 * GB, 2 * GB, {64, 512, 65535, 65535}},
      {4000 * GB, 1500 * GB, {64, 512, 65535, 65535}},
      {4000 * GB, 1 * MB, {64, 512, 32, 65535}},
  };
  for (const Case& c : cases) {
    DosDiskGeometry g = DosGeometryFor(c.total, c.free);
    SCOPED_TRACE(testing::Message() << c.total << " / " << c.free);
    EXPECT_EQ(g.sectorsPerCluster, c.expected.sectorsPerCluster);
    EXPECT_EQ(g.bytesPerSector, c.expected.bytesPerSector);
    EXPECT_EQ(g.freeClusters, c.expected.freeClusters);
    EXPECT_EQ(g.totalClusters, c.expected.totalClusters);
    uint64_t freeBytes = uint64_t(g.sectorsPerCluster) * g.bytesPerSector * g.freeClusters;
    EXPECT_LT(freeBytes, 2 * GB);
    // Rounding and capping may only lower the figure, so that the program is not promised space
    // the disk lacks.
    EXPECT_LE(freeBytes, c.free);
  }
}

TEST_F(DiskTest, FreeSpaceOfARealDriveAndOfAnInvalidOne) {
  uint16_t available = 0, bytesPerSector = 0, total = 0;
  uint16_t sectors = DosGetFreeSpace(3, available, bytesPerSector, total);
  ASSERT_NE(sectors, 0xFFFF);
  EXPECT_EQ(bytesPerSector, 512);
  EXPECT_GE(total, available);
  EXPECT_GT(available, 0);
  // Drive 0 is the current one, which is C: here, so it has the same cluster size as drive 3.
  EXPECT_EQ(DosGetFreeSpace(0, available, bytesPerSector, total), sectors);
  EXPECT_EQ(DosGetFreeSpace(17, available, bytesPerSector, total), 0xFFFF);
  EXPECT_EQ(DosExtendedError(), dos_error::kInvalidDrive);
  // 27 is past Z: and fails like Q: (17), which is a letter without a mapping.
  EXPECT_EQ(DosGetFreeSpace(27, available, bytesPerSector, total), 0xFFFF);
}

TEST_F(DiskTest, UnmappedFloppyRaisesDriveNotReadyThroughTheHandler) {
  InstallCriticalHandler({0});  // ignore
  std::string path;
  // With "ignore" the call gives up and returns the drive's own error; "fail" would give
  // kFailOnInt24 instead.
  EXPECT_EQ(DosGetCurrentDirectory(1, path), dos_error::kNotReady);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].di & 0xFF, 2);    // drive not ready
  EXPECT_EQ(g_calls[0].al(), 0);         // drive A
  EXPECT_EQ(g_calls[0].ah() & 0x80, 0);  // a disk error

  uint16_t available = 0, bytesPerSector = 0, total = 0, handle = 0;
  EXPECT_EQ(DosGetFreeSpace(2, available, bytesPerSector, total), 0xFFFF);
  EXPECT_EQ(DosExtendedError(), dos_error::kNotReady);
  // The handler gets the drive counted from 0, while the call above named B: as 2.
  EXPECT_EQ(g_calls.back().al(), 1);  // drive B
  EXPECT_EQ(DosOpen("A:\\FILE.TXT", 0, handle), dos_error::kNotReady);
  EXPECT_EQ(DosFindFirst("b:*.*", 0), dos_error::kNotReady);
  EXPECT_EQ(DosChangeDirectory("A:\\"), dos_error::kNotReady);
  // Five failing calls so far, and the handler was asked once for each.
  EXPECT_EQ(g_calls.size(), 5u);

  // The floppy drives exist: A: can be selected, and then fails as not ready.
  EXPECT_EQ(DosSelectDrive(0), 26);
  EXPECT_EQ(DosGetCurrentDrive(), 0);
  EXPECT_EQ(DosFindFirst("*.*", 0), dos_error::kNotReady);
  EXPECT_EQ(DosToHostPath("."), "");  // asks no handler
  // Only the search added a call; selecting A: and mapping a path did not ask the handler.
  EXPECT_EQ(g_calls.size(), 6u);
}

TEST_F(DiskTest, CriticalErrorAnswersDecideTheOutcome) {
  std::string path;
  // Each retry tries the drive again and, while it is still not ready, asks again, so three
  // answers mean three calls.
  InstallCriticalHandler({1, 1, 3});  // retry, retry, fail
  EXPECT_EQ(DosGetCurrentDirectory(1, path), dos_error::kFailOnInt24);
  EXPECT_EQ(g_calls.size(), 3u);

  InstallCriticalHandler({1, 0});  // retry, then ignore
  EXPECT_EQ(DosGetCurrentDirectory(2, path), dos_error::kNotReady);
  EXPECT_EQ(g_calls.size(), 2u);

  DosSetVector(0x24, {0xF000, 0xFF53});  // no handler of the program's: fail
  EXPECT_EQ(DosGetCurrentDirectory(1, path), dos_error::kFailOnInt24);

  InstallCriticalHandler({2});  // abort ends the program
  // Throwing carries the exit code out of the call, which must not return to its caller after an
  // abort.
  HeadlessOnEnd([](int code) { throw code; });
  try {
    DosGetCurrentDirectory(1, path);
    ADD_FAILURE() << "abort returned";
  } catch (int code) {
    EXPECT_EQ(code, 2);
  }
}

TEST_F(DiskTest, RetryServesAFloppyThatBecomesReady) {
  HeadlessStop();
  HeadlessOptions o;
  o.settings.drive[2] = root_;
  o.settings.drive[0] = root_ + "/floppy";  // mapped, but no "disk" in it yet
  HeadlessStart(o);
  // Used here to empty the record of calls; the handler it installs is replaced just below.
  InstallCriticalHandler({1, 0});
  // Static, so that the handler can reach it without a capture, as it must be a plain function.
  // The value is assigned separately because a static's initializer runs once, and a repeated run
  // may have another root.
  static std::string floppy;
  floppy = root_ + "/floppy";
  DosSetVector(0x24, HandlerAddress([](Registers& r) {
                 g_calls.push_back(r);
                 fs::create_directory(floppy);  // the user inserts the disk
                 r.set_al(1);
               }));
  std::string path;
  EXPECT_EQ(DosGetCurrentDirectory(1, path), 0);
  // The handler made the directory and answered "retry", so the second attempt succeeds within the
  // same DOS call and no further question is asked.
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(DosGetCurrentDirectory(1, path), 0);
  EXPECT_EQ(g_calls.size(), 1u);
}
