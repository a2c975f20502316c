// clickdeck --import and --export: a list of 40 boards of every type into a
// fresh working directory (thirty entries, three of them the launcher's),
// and the exported list read back; the list reader on its own.
#include <map>
#include <set>
#include <sstream>

#include "board_list.h"
#include "work_directory_fixture.h"

// GoogleTest calls this when a comparison of boards fails, so the message shows readable fields
// instead of raw bytes.
void PrintTo(const ListedBoard& b, std::ostream* out) {
  *out << "[" << b.name << "] " << b.address << " port " << b.port << " " << b.type << " comment "
       << b.comment << " password " << b.password;
}

namespace {
constexpr const char* kKey = "ZvK24";

// XOR undoes itself, so the same step would also scramble: a stored 0xAA at position 0 is 0xAA ^
// 'Z' ^ 0x80 = 'p'. The key repeats every five bytes counted from the field's start, so the field
// must be passed whole and before any trimming.
std::string Unscrambled(std::string field) {
  for (size_t i = 0; i < field.size(); ++i) field[i] = char(field[i] ^ kKey[i % 5] ^ 0x80);
  return field;
}

// Only trailing spaces go, as the fields are padded on the right; a field of nothing but spaces
// becomes "".
std::string Trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The speed is kept untrimmed, unlike the other three, so the tests compare it with its leading
// space (" 9600").
struct Entry {
  std::string name, phone, password, speed;
};
// A record is 57 bytes: name 20, phone 15, scrambled password 15, speed 5, and two more that are
// not looked at. The password is unscrambled first and trimmed after, because its padding is
// scrambled with it.
std::vector<Entry> Entries(const std::string& file) {
  std::vector<Entry> entries;
  // A last piece shorter than 57 bytes is left out, so substr never starts past the end.
  for (size_t at = 0; at + 57 <= file.size(); at += 57)
    entries.push_back({Trimmed(file.substr(at, 20)), Trimmed(file.substr(at + 20, 15)),
                       Trimmed(Unscrambled(file.substr(at + 35, 15))), file.substr(at + 50, 5)});
  return entries;
}

// number -> address, as the phone book lists them.
std::map<std::string, std::string> PhoneBook(const std::string& text) {
  std::map<std::string, std::string> book;
  std::istringstream lines(text);
  // Words are taken in pairs without regard to line ends, so this fits only a book with exactly
  // two words on each line. A number listed twice keeps its last address.
  for (std::string number, address; lines >> number >> address;) book[number] = address;
  return book;
}

// Forty boards: the types in turn (every fifth without one), every third
// with its keys indented by tabs, long names, passwords, host:port
// addresses; board 7 has a type no one dials and board 9 no address.
std::string FortyBoards() {
  // The type is picked by (n - 1) % 5: board 1 is Telnet, board 2 SSH, and boards 5, 10, 15 and so
  // on get the empty one, for which no ConnectionType line is written.
  const char* types[] = {"Telnet", "SSH", "RLogin", "Raw", ""};
  std::string list = "; exported by some terminal\r\n";
  for (int n = 1; n <= 40; ++n) {
    std::string indent = n % 3 == 0 ? "\t" : "";
    list += "[Board " + std::to_string(n) + " with a rather long name]\r\n";
    // Board 9 is a section header and nothing else.
    if (n == 9) continue;
    std::string host = "bbs" + std::to_string(n) + ".example.org";
    // Every fourth board carries its port in the address and has no Port line: board 4 gets
    // "Address=bbs4.example.org:2004", while board 5 gets "Address = bbs5.example.org" and
    // "Port=1005". Both spellings around the equals sign are covered this way.
    list +=
        indent +
        (n % 4 == 0 ? "Address=" + host + ":" + std::to_string(2000 + n) : "Address = " + host) +
        "\r\n";
    if (n % 4 != 0) list += indent + "Port=" + std::to_string(1000 + n) + "\r\n";
    // Board 7 would be SSH by its turn; the unknown type takes that place.
    std::string type = n == 7 ? "Gopher" : types[(n - 1) % 5];
    if (!type.empty()) list += indent + "ConnectionType=" + type + "\r\n";
    list += indent + "Comment=number " + std::to_string(n) + "\r\n";
    // Even boards have a password and odd ones none, so the import is checked for both.
    if (n % 2 == 0) list += indent + "Password=pw" + std::to_string(n) + "\r\n";
  }
  return list;
}

class BoardImportTest : public WorkDirectoryTest {
 protected:
  // The launcher, started in the home directory.
  ProgramRun Launch(std::vector<std::string> args) {
    args.insert(args.begin(), LAUNCHER_BINARY);
    return RunInHome(args, {}, home);
  }
  ProgramRun Prepare() {
    return Launch({"--prepare-only", "--board-port", "4242", "--ssh-board-port", "4243"});
  }
};

TEST_F(BoardImportTest, FortyBoardsFillTheFreeEntriesAndTheRestIsListed) {
  ASSERT_EQ(Prepare().status, 0);
  std::string before = File("DIALER.ZVX");
  WriteFile(home + "/boards.ini", FortyBoards());
  ProgramRun run = Launch({"--import", home + "/boards.ini"});
  ASSERT_EQ(run.status, 0) << run.output;

  std::vector<Entry> entries = Entries(File("DIALER.ZVX"));
  ASSERT_EQ(entries.size(), 30u);
  // The first three records, 171 bytes, are compared as raw bytes, so a change in the two bytes
  // that Entries skips would show as well.
  EXPECT_EQ(File("DIALER.ZVX").substr(0, 3 * 57), before.substr(0, 3 * 57))
      << "the launcher's stay";
  std::map<std::string, std::string> book = PhoneBook(File("phonebook.txt"));
  // Boards 7 and 9 cannot be dialled: 1-6, 8 and 10-29 take entries 4 to 30.
  std::vector<int> taken = {1, 2, 3, 4, 5, 6, 8};
  // Seven boards up to number 8 and twenty from 10 to 29 make 27, which is the thirty entries less
  // the launcher's three.
  for (int n = 10; n <= 29; ++n) taken.push_back(n);
  ASSERT_EQ(taken.size(), 27u);
  std::set<std::string> numbers;
  for (size_t i = 0; i < taken.size(); ++i) {
    int n = taken[i];
    // Entry 4 has index 3, so the first board taken stands at entries[3].
    const Entry& e = entries[3 + i];
    SCOPED_TRACE("board " + std::to_string(n));
    // The name field holds 20 characters: board 1 becomes "Board 1 with a rathe" and board 10
    // "Board 10 with a rath".
    EXPECT_EQ(e.name, ("Board " + std::to_string(n) + " with a rather").substr(0, 20));
    EXPECT_EQ(e.password, n % 2 == 0 ? "pw" + std::to_string(n) : "");
    EXPECT_EQ(e.speed, " 9600");
    // insert reports false for a number seen before, so two boards sharing one phone number fail
    // here.
    EXPECT_TRUE(numbers.insert(e.phone).second) << "a number of its own: " << e.phone;
    const char* schemes[] = {"telnet", "ssh", "rlogin", "raw", "telnet"};  // none: telnet
    int port = n % 4 == 0 ? 2000 + n : 1000 + n;
    EXPECT_EQ(book[e.phone], std::string(schemes[(n - 1) % 5]) + "://bbs" + std::to_string(n) +
                                 ".example.org:" + std::to_string(port));
  }
  // A number missing from the book reads as "", so the comparison fails with a message and needs
  // no separate check that the line exists.
  EXPECT_EQ(book["555-0199"], "127.0.0.1:4242") << "the user's lines stay";
  // Boards 7 and 9 fail for what they lack, boards 30 to 40 only because the entries ran out. The
  // first and last of those eleven stand for the rest.
  for (const char* left : {"\"Board 7 with a rather long name\": ConnectionType \"Gopher\"",
                           "\"Board 9 with a rather long name\": no Address",
                           "\"Board 30 with a rather long name\": no free entry",
                           "\"Board 40 with a rather long name\": no free entry"})
    EXPECT_NE(run.output.find(left), std::string::npos) << left << "\n" << run.output;
  EXPECT_NE(run.output.find("27 of 40 boards added"), std::string::npos) << run.output;

  // Once more: everything is there already, nothing changes.
  std::string directory = File("DIALER.ZVX"), phoneBook = File("phonebook.txt");
  // The same list again must recognise its boards although the directory holds their names cut to
  // 20 characters; otherwise they would be reported as having no free entry.
  run = Launch({"--import", home + "/boards.ini"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("0 of 40 boards added"), std::string::npos) << run.output;
  EXPECT_NE(
      run.output.find("\"Board 1 with a rather long name\": already in the directory (entry 4)"),
      std::string::npos)
      << run.output;
  EXPECT_EQ(File("DIALER.ZVX"), directory);
  EXPECT_EQ(File("phonebook.txt"), phoneBook);
}

TEST_F(BoardImportTest, TheExportReadsBackAsTheSameDirectory) {
  ASSERT_EQ(Prepare().status, 0);
  WriteFile(home + "/boards.ini", FortyBoards());
  ASSERT_EQ(Launch({"--import", home + "/boards.ini"}).status, 0);
  std::string directory = File("DIALER.ZVX"), phoneBook = File("phonebook.txt");
  ProgramRun run = Launch({"--export", "out.ini"});  // where the launcher was started
  ASSERT_EQ(run.status, 0) << run.output;
  // One of the launcher's three entries has no address and cannot be exported, which is why 29
  // boards and not 30 are expected below.
  EXPECT_NE(run.output.find("\"Unlisted Number\": no address"), std::string::npos) << run.output;
  std::string exported = ReadFile(home + "/out.ini");
  struct stat st {};
  ASSERT_EQ(stat((home + "/out.ini").c_str(), &st), 0);
  // Only the owner may read or write the file; the mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds the passwords";
  std::vector<ListedBoard> boards = ParseBoardList(exported);
  ASSERT_EQ(boards.size(), 29u) << exported;
  EXPECT_EQ(boards[0], (ListedBoard{"Clickdeck Demo BBS", "127.0.0.1", "4242", "Telnet", "", ""}));
  EXPECT_EQ(boards[1],
            (ListedBoard{"Clickdeck Demo (SSH)", "127.0.0.1", "4243", "SSH", "", "demo"}));
  // The two demo boards and board 1 come before it, so board 2 has index 3. Its name stays cut as
  // the directory stored it, while address, port, type and password come back whole.
  EXPECT_EQ(boards[3],
            (ListedBoard{"Board 2 with a rathe", "bbs2.example.org", "1002", "SSH", "", "pw2"}));

  // The list into a fresh working directory gives the same directory and
  // phone book: the demo entries are there already, the rest fill 4 to 30.
  std::string list = exported;
  // The export and the files to compare with are already held in strings, so nothing from the old
  // directory is needed after this.
  Fresh();
  ASSERT_EQ(Prepare().status, 0);
  WriteFile(home + "/again.ini", list);
  run = Launch({"--import", home + "/again.ini"});
  ASSERT_EQ(run.status, 0) << run.output;
  // The records are compared byte for byte, phone numbers included, so both imports have to hand
  // out the same numbers in the same order.
  EXPECT_EQ(File("DIALER.ZVX"), directory);
  EXPECT_EQ(File("phonebook.txt"), phoneBook);
}

TEST_F(BoardImportTest, NothingIsWrittenWhenTheDirectoryCannotBeRead) {
  ASSERT_EQ(Prepare().status, 0);
  std::string book = File("phonebook.txt");
  // A directory in the file's place cannot be read even by root, whereas taking away read
  // permission would not stop a test run as root.
  std::remove((workdir + "/DIALER.ZVX").c_str());
  mkdir((workdir + "/DIALER.ZVX").c_str(), 0755);  // there, but no file
  WriteFile(home + "/boards.ini", FortyBoards());
  ProgramRun run = Launch({"--import", home + "/boards.ini"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("nothing was imported"), std::string::npos) << run.output;
  // The phone book could still have been written at this point, so it is compared to show that the
  // import gave up before touching either file.
  EXPECT_EQ(File("phonebook.txt"), book);
  EXPECT_EQ(Launch({"--import", home + "/missing.ini"}).status, 1);
}

TEST(BoardListTest, ReadsTheSharedForm) {
  // The first section takes loose spelling: a byte order mark, a key before any section, padded
  // section names, indented keys in any case, quotes that protect spaces and an unknown key. The
  // second has CRLF line ends and a value with an equals sign, which splits only at the first one.
  std::string text =
      "\xEF\xBB\xBF# comment\n"
      "Address=before any section\n"
      "[  First  ]\n"
      "\taddress = one.example.org\n"
      "  PORT=2323\n"
      "connectiontype=ssh\n"
      "Comment=\"  quoted  \"\n"
      "Unknown=kept out\n"
      "[Second]\r\n"
      "Address=two.example.org:23\r\n"
      "Password=a=b\r\n";
  std::vector<ListedBoard> boards = ParseBoardList(text);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0], (ListedBoard{"First", "one.example.org", "2323", "ssh", "  quoted  ", ""}));
  // The reader leaves "two.example.org:23" in one piece; taking host and port apart is left to
  // ListedAddress.
  EXPECT_EQ(boards[1], (ListedBoard{"Second", "two.example.org:23", "", "", "", "a=b"}));
  // Writing and reading again must lose nothing, the spaces around "quoted" and the second equals
  // sign included.
  EXPECT_EQ(ParseBoardList(FormatBoardList(boards)), boards);
}

TEST(BoardListTest, AddressesTheModemDials) {
  struct Case {
    ListedBoard board;
    std::string address;  // "" = cannot be dialled
    std::string why;
  };
  const Case cases[] = {
      {{"a", "bbs.example.org", "", "", "", ""}, "telnet://bbs.example.org:23", ""},
      {{"a", "bbs.example.org", "2222", "SSH", "", ""}, "ssh://bbs.example.org:2222", ""},
      {{"a", "bbs.example.org", "", "rlogin", "", ""}, "rlogin://bbs.example.org:513", ""},
      {{"a", "bbs.example.org:2323", "23", "Raw", "", ""}, "raw://bbs.example.org:2323", ""},
      {{"a", "sysop@bbs.example.org", "", "SSH", "", ""}, "ssh://sysop@bbs.example.org:22", ""},
      {{"a", "::1", "2323", "", "", ""}, "telnet://[::1]:2323", ""},
      {{"a", "[::1]:2424", "", "", "", ""}, "telnet://[::1]:2424", ""},
      {{"a", "ssh://bbs.example.org", "", "Telnet", "", ""}, "ssh://bbs.example.org:22", ""},
      {{"a", "bbs.example.org", "", "Gopher", "", ""}, "", "ConnectionType \"Gopher\""},
      {{"a", "", "23", "", "", ""}, "", "no Address"},
      {{"a", "bbs.example.org", "99999", "", "", ""}, "", "Port \"99999\" is no port"},
      {{"a", "two words", "", "", "", ""}, "", "Address \"two words\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board.address + " " + c.board.port + " " + c.board.type);
    DialAddress a;
    std::string why;
    bool ok = ListedAddress(c.board, a, why);
    EXPECT_EQ(ok, !c.address.empty());
    if (ok) {
      EXPECT_EQ(FormatDialAddress(a), c.address);
    } else {
      // Only the start of the reason is compared, so its wording may go on after the part given in
      // the table.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
  }
}
}  // namespace
