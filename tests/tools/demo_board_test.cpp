// The demo board as a caller meets it: over telnet on 127.0.0.1, with real
// sz and rz moving files through its file area.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "relay.h"
#include "tool_fixtures.h"

namespace {
// The main menu and the file area end with this same prompt, so reading up to it shows that the
// board waits for a choice but not in which of the two.
const std::string kPrompt = "Your choice: ";

class DemoBoardTest : public ::testing::Test {
 protected:
  // Files the board is to offer are written before this in the download tests. The extra options
  // come after the two directories.
  void StartBoard(std::vector<std::string> extra = {}) {
    std::vector<std::string> options = {"--files", files.path(), "--uploads", uploads.path()};
    options.insert(options.end(), extra.begin(), extra.end());
    board = std::make_unique<BoardProcess>(options);
    // When no port came up, the board is stopped so that its log becomes the failure message.
    ASSERT_GT(board->port(), 0) << board->Stop();
  }
  // A caller at the main menu.
  std::unique_ptr<TelnetCaller> Call() {
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    auto caller = std::make_unique<TelnetCaller>(board->port());
    EXPECT_NE(caller->ReadUntil(kPrompt), "");
    return caller;
  }
  // sz and rz run as child processes of the board, so a board without children has no transfer
  // going. It waits, since they end some time after the caller has gone.
  bool NoTransferRunning() {
    return WaitFor([&] { return board->Children().empty(); }, 10000);
  }

  // Members are destroyed in reverse order, so the board goes first and the directories it works
  // in after it.
  TempDir files, uploads, local;
  std::unique_ptr<BoardProcess> board;
};

TEST_F(DemoBoardTest, OffersBinarySgaAndEchoBeforeAnythingElse) {
  StartBoard();
  // A bare socket answers nothing, so the bytes are seen exactly as the board sends them on its
  // own.
  int fd = ConnectLocal(board->port());
  ASSERT_GE(fd, 0);
  std::string first(15, '\0');
  // Five commands of three bytes each make 15; MSG_WAITALL keeps recv waiting until all have come,
  // even when they arrive in pieces.
  ASSERT_EQ(recv(fd, first.data(), first.size(), MSG_WAITALL), 15);
  const char offers[] =
      "\xFF\xFB\x01"   // WILL ECHO
      "\xFF\xFB\x03"   // WILL SGA
      "\xFF\xFD\x03"   // DO SGA
      "\xFF\xFB\x00"   // WILL BINARY
      "\xFF\xFD\x00";  // DO BINARY
  // The length is given because the offers contain zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(first, std::string(offers, 15));
  close(fd);

  // This caller does answer the offers, so the board must report binary mode as on, and both ends
  // must have agreed to it for both directions.
  TelnetCaller caller(board->port());
  std::string welcome = caller.ReadUntil(kPrompt);
  EXPECT_NE(welcome.find("binary mode: \x1b[1;32mon"), std::string::npos);
  EXPECT_TRUE(caller.link().WeWill(TELNET_TELOPT_BINARY));
  EXPECT_TRUE(caller.link().PeerWill(TELNET_TELOPT_BINARY));
  EXPECT_TRUE(caller.link().PeerWill(TELNET_TELOPT_ECHO));
}

// Nothing here replies to the telnet offers, so the board has to go on without an answer and show
// its menu with binary mode off.
TEST_F(DemoBoardTest, RawCallerWithoutTelnetStillGetsTheBoardInTextMode) {
  StartBoard();
  int fd = ConnectLocal(board->port());
  ASSERT_GE(fd, 0);
  std::string got;
  char buf[4096];
  ssize_t n;
  // Searching all that has arrived so far finds the prompt even when it is split between two
  // reads. The loop also ends when the board closes the connection or recv fails, and the check
  // below then fails instead of hanging.
  while (got.find(kPrompt) == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
    got.append(buf, size_t(n));
  EXPECT_NE(got.find("binary mode: \x1b[1;31moff"), std::string::npos);
  close(fd);
}

TEST_F(DemoBoardTest, WelcomeScreenIsAnsiArtInCp437Bytes) {
  StartBoard();
  TelnetCaller caller(board->port());
  std::string w = caller.ReadUntil(kPrompt);
  ASSERT_NE(w, "");
  EXPECT_EQ(w.rfind("\x1b[0m\x1b[2J\x1b[1;1H", 0), 0u) << "starts on a cleared screen";
  for (const char* piece :
       {"\x1b[2;13H", "\x1b[1;33m\xDB\xDB\xDB\xDB", "\x1b[1C", "\x1b[s", "\x1b[u", "\xC9\xCD\xCD",
        "\xBB", "\xBA", "\xC8", "\xBC", "\xB0\xB1\xDB", "Welcome to the Clickdeck Demo BBS!",
        "Node 1 of 8", "[\x1b[1;33mF"})
    EXPECT_NE(w.find(piece), std::string::npos) << "missing " << piece;
  // CP437 means one byte per character: no UTF-8 block or box characters.
  EXPECT_EQ(w.find("\xE2\x96"), std::string::npos);
  // In UTF-8 the block characters used here would begin with E2 96 and the double-line box
  // characters with E2 95, whereas CP437 has a single byte for each.
  EXPECT_EQ(w.find("\xE2\x95"), std::string::npos);
  EXPECT_EQ(w.find('\n'), std::string::npos) << "placed by cursor moves, not line feeds";
}

TEST_F(DemoBoardTest, MenuKeysShowAvatarAndPlayMusic) {
  StartBoard();
  auto caller = Call();
  // The letter is lower case here and upper case in other tests; the menu takes both.
  caller->Type("a");
  std::string avatar = caller->ReadUntil("Press any key");
  ASSERT_NE(avatar, "");
  // Being the very first byte after the key, it also shows that the board does not echo the choice
  // before the page.
  EXPECT_EQ(avatar[0], '\x0C') << "AVATAR clear screen first";
  for (const std::string& piece :
       {std::string("\x16\x01\x1F\x16\x08\x03\x01\x19 O"),  // attr, locate, run
        std::string("\x19\xDB\x04"),                        // ^Y repeat
        std::string("\x16\x0D\x4E\xB1\x05\x1E"),            // init area
        std::string("\x16\x0C\x70\x03\x1A"),                // clear area
        std::string("\x16\x19\x08\x16\x01\x0C\xFE")})       // pattern
    EXPECT_NE(avatar.find(piece), std::string::npos);
  caller->Type("x");
  ASSERT_NE(caller->ReadUntil(kPrompt), "");

  caller->Type("M");
  std::string music = caller->ReadUntil("Press any key");
  EXPECT_NE(music.find("\x1b[MFT120O3L8CDEFGP8GFEDL4C\x0e"), std::string::npos);
}

// "Press any key" takes any key, and only that key: the choice typed next
// counts.
TEST_F(DemoBoardTest, AnyKeyEndsAPageAndTheNextKeyIsAChoice) {
  // After each key the board must be back at the menu with nothing left over. Enter may arrive as
  // CR LF, CR alone or CR NUL, and an arrow key as three bytes; a byte left behind could be taken
  // for a choice, and one byte too many swallowed would lose the "A" typed next.
  StartBoard();
  auto caller = Call();
  for (const std::string& key :
       std::vector<std::string>{" ", "\r\n", "\r", std::string("\r\0", 2), "\x1b[A", "x"}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    caller->Type("M");
    ASSERT_NE(caller->ReadUntil("Press any key"), "");
    caller->Type(key);
    ASSERT_NE(caller->ReadUntil(kPrompt), "") << "back at the menu";
    caller->Type("A");
    EXPECT_NE(caller->ReadUntil("Press any key"), "") << "the choice after the page was lost";
    caller->Type("q");
    ASSERT_NE(caller->ReadUntil(kPrompt), "");
  }
}

struct CprCase {
  const char* name;
  std::string reply;  // what the caller's terminal sends; empty: nothing
  std::string shown;
};

// Failure messages then show the case's name instead of raw escape bytes.
void PrintTo(const CprCase& c, std::ostream* os) {
  *os << c.name;
}

class CursorReportTest : public DemoBoardTest, public ::testing::WithParamInterface<CprCase> {};

TEST_P(CursorReportTest, ShowsWhatTheTerminalAnswered) {
  // This shortens the board's wait for a reply, which NoAnswer and NotAReport have to sit out in
  // full.
  StartBoard({"--cpr-wait", "1"});
  auto caller = Call();
  caller->Type("c");
  // The cursor is put at row 10, column 40 before the request, so a reply of 11;40 means the
  // terminal counts one row further down.
  ASSERT_NE(caller->ReadUntil("\x1b[10;40H\x1b[6n"), "") << "cursor placed, then the request";
  caller->Type(GetParam().reply);
  std::string answer = caller->ReadUntil("Press any key");
  EXPECT_NE(answer.find(GetParam().shown), std::string::npos) << answer;
  caller->Type("q");
  EXPECT_NE(caller->ReadUntil(kPrompt), "") << "back at the menu";
}

// WindowOffset is shown as reported and not corrected to row 10. In AfterTypedKeys stray letters
// and a broken-off sequence come before the report, and 05;01 reads as 5 and 1. NotAReport sends
// one sequence with a single number and one with none, and neither counts as an answer.
INSTANTIATE_TEST_SUITE_P(
    Replies, CursorReportTest,
    ::testing::Values(CprCase{"WindowOffset", "\x1b[11;40R",
                              "ESC [11;40R\x1b[0;37m\x1b[15;4HThat is row 11, column 40"},
                      CprCase{"AfterTypedKeys", "zz\x1b[\x1b[05;01R", "That is row 5, column 1"},
                      CprCase{"NoAnswer", "", "No answer came from your terminal."},
                      CprCase{"NotAReport", "\x1b[12R\x1b[;R",
                              "No answer came from your terminal."}),
    [](const auto& info) { return info.param.name; });

TEST_F(DemoBoardTest, GarbageInputIsIgnoredAndEscapeSequencesAreNoChoices) {
  StartBoard();
  auto caller = Call();
  std::string garbage;
  // Letters and digits are left out because they could be real choices, and 0xFF because it starts
  // a telnet command.
  for (int i = 0; i < 256; ++i)
    if (!std::isalnum(i) && i != 0xFF) garbage += char(i);
  garbage += "\x1b[A\x1b[1;5D\x1bOP\x1b[15~";  // arrows and function keys, whose finals are letters
  caller->Type(garbage);
  // Telnet commands of every sort, an unknown option and a subnegotiation.
  const char iac[] = "\xFF\xF1\xFF\xF6\xFF\xFB\xC8\xFF\xFD\xC8\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0";
  // These go straight to the socket, as they must arrive as telnet commands and not as typed data.
  // The size comes from sizeof, because the bytes include zeros, and the 1 taken off is the
  // literal's own closing zero.
  send(caller->link().Socket(), iac, sizeof iac - 1, MSG_NOSIGNAL);
  caller->Type("C");
  // The reply runs from the garbage up to the cursor request, so a page opened by any of the
  // earlier bytes would show up in it.
  std::string reply = caller->ReadUntil("\x1b[6n");
  ASSERT_NE(reply, "") << "the board still answers";
  EXPECT_EQ(reply.find('\x0C'), std::string::npos) << "no AVATAR screen from ESC [ A";
  EXPECT_EQ(reply.find("Goodbye"), std::string::npos);
  // The caller asked the board to take up option 0xC8; a board that does not know it must not
  // agree.
  EXPECT_FALSE(caller->link().PeerWill(0xC8));
  auto second = Call();  // and serves the next caller
}

TEST_F(DemoBoardTest, ServesSeveralCallersAndTurnsAwayOneTooMany) {
  StartBoard({"--nodes", "2"});
  TelnetCaller one(board->port()), two(board->port());
  std::string a = one.ReadUntil(kPrompt), b = two.ReadUntil(kPrompt);
  EXPECT_NE(a.find(" of 2"), std::string::npos);
  // Which of two simultaneous callers gets Node 1 is not fixed, so the search result is taken from
  // the first welcome if it has "Node 1" and else from the second.
  EXPECT_NE(a.find("Node 1") == std::string::npos ? b.find("Node 1") : a.find("Node 1"),
            std::string::npos);
  EXPECT_NE((a + b).find("Node 2"), std::string::npos);

  TelnetCaller three(board->port());
  EXPECT_NE(three.ReadUntil("are busy"), "");

  one.Type("g");
  EXPECT_NE(one.ReadUntil("Goodbye!"), "");
  // Reading on is what lets the link notice that the board has closed it; the comma then makes
  // Alive the value that is waited for.
  EXPECT_TRUE(WaitFor([&] { return one.ReadFor(50), !one.link().Alive(); }, 20000))
      << "the board hangs up";
  // Each try is a new call, since the node may not be free yet and a caller who is turned away
  // never sees the prompt.
  EXPECT_TRUE(WaitFor(
      [&] {
        TelnetCaller again(board->port());
        return again.ReadUntil(kPrompt, 3000).find("Node 1") != std::string::npos;
      },
      5000))
      << "the freed node takes the next caller";
}

// --- The file area with real sz and rz on both sides.

RelayResult Receive(TelnetCaller& caller, const std::string& directory, RelayLimits limits = {}) {
  // The caller's side of a download: rz runs here with the telnet link as its line. -b asks for a
  // binary transfer and -y lets it overwrite an existing file.
  return RunRelayed(caller.link(), {"rz", "-b", "-y"}, directory, limits);
}

// The caller's side of an upload, with sz on the same relay. The limits let a test break off in
// the middle.
RelayResult SendFile(TelnetCaller& caller, const std::string& path, RelayLimits limits = {}) {
  return RunRelayed(caller.link(), {"sz", "-b", path}, "", limits);
}

TEST_F(DemoBoardTest, DownloadCarriesEveryByteUnchanged) {
  std::string data = BinaryPattern(300000, 7);
  WriteFile(files / "DATA.BIN", data);
  WriteFile(files / "A-FIRST.TXT", "listed first\r\n");
  WriteFile(files / ".hidden", "not offered");
  StartBoard();
  auto caller = Call();
  caller->Type("F");
  std::string area = caller->ReadUntil(kPrompt);
  EXPECT_NE(area.find("DATA.BIN"), std::string::npos);
  EXPECT_EQ(area.find(".hidden"), std::string::npos);
  // The area is listed by name, so A-FIRST.TXT is number 1 and DATA.BIN number 2, although
  // DATA.BIN was written first.
  caller->Type("D2");
  ASSERT_NE(caller->ReadUntil("start your download now.\r\n"), "");
  RelayResult r = Receive(*caller, local.path());
  EXPECT_EQ(r.end, RelayEnd::kProgramEnded);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(ReadFile(local / "DATA.BIN"), data);
  EXPECT_NE(caller->ReadUntil("Sent DATA.BIN."), "");
  caller->Type("x");
  EXPECT_NE(caller->ReadUntil(kPrompt), "") << "back in the file area";
}

TEST_F(DemoBoardTest, UploadArrivesWholeAndNeverOverwrites) {
  StartBoard();
  WriteFile(uploads / "UP.BIN", "an earlier upload");
  std::string data = BinaryPattern(200000, 11);
  WriteFile(local / "UP.BIN", data);
  auto caller = Call();
  // Both keys go at once: F opens the file area and U starts the upload there, so the board must
  // keep the second key while it draws the area.
  caller->Type("FU");
  ASSERT_NE(caller->ReadUntil("start your upload now.\r\n"), "");
  RelayResult r = SendFile(*caller, local / "UP.BIN");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(caller->ReadUntil("Received: UP.BIN.1 (200000 bytes)"), "");
  EXPECT_EQ(ReadFile(uploads / "UP.BIN.1"), data);
  EXPECT_EQ(ReadFile(uploads / "UP.BIN"), "an earlier upload");
  // The exact list of names also shows that no temporary file stays behind after a finished
  // upload.
  EXPECT_EQ(DirectoryNames(uploads.path()), (std::vector<std::string>{"UP.BIN", "UP.BIN.1"}));
}

TEST_F(DemoBoardTest, UploadedNamesLoseTheirControlBytes) {
  StartBoard();
  WriteFile(local / "A\x1b[2JB.TXT", "text");
  auto caller = Call();
  caller->Type("FU");
  ASSERT_NE(caller->ReadUntil("start your upload now.\r\n"), "");
  EXPECT_EQ(SendFile(*caller, local / "A\x1b[2JB.TXT").exitStatus, 0);
  // The escape byte becomes an underscore while the printable "[2J" stays, so showing the name
  // cannot clear the caller's screen. The 4 bytes are the file's "text".
  EXPECT_NE(caller->ReadUntil("Received: A_[2JB.TXT (4 bytes)"), "");
  EXPECT_EQ(DirectoryNames(uploads.path()), std::vector<std::string>{"A_[2JB.TXT"});
}

TEST_F(DemoBoardTest, UploadTooLargeIsStoppedAndNothingKept) {
  StartBoard({"--max-upload", "50000"});
  WriteFile(local / "BIG.BIN", BinaryPattern(400000, 3));
  auto caller = Call();
  caller->Type("FU");
  ASSERT_NE(caller->ReadUntil("start your upload now.\r\n"), "");
  RelayLimits stopEarly;
  // 150000 lies well above the board's limit of 50000, so the board has seen too much before our
  // side stops, and well below the file's 400000.
  stopEarly.maxBytesToPeer = 150000;  // our sz gives up after this, so the test is quick
  // The result is not checked, because either side may be the one to end the transfer.
  SendFile(*caller, local / "BIG.BIN", stopEarly);
  EXPECT_NE(caller->ReadUntil("too large"), "");
  EXPECT_NE(caller->ReadUntil("Nothing was kept."), "");
  EXPECT_TRUE(NoTransferRunning());
  EXPECT_TRUE(DirectoryNames(uploads.path()).empty());
}

TEST_F(DemoBoardTest, CallerVanishingMidDownloadStopsSz) {
  WriteFile(files / "LARGE.BIN", BinaryPattern(4 << 20, 5));
  StartBoard();
  auto caller = Call();
  caller->Type("FD1");
  ASSERT_NE(caller->ReadUntil("start your download now.\r\n"), "");
  RelayLimits cut;
  cut.maxBytesFromPeer = 100000;
  // kTooMuch means the relay stopped at its limit and rz did not end by itself. Of the 4 MiB only
  // about 100000 bytes have come through, so sz still has plenty to send when the caller hangs up.
  EXPECT_EQ(Receive(*caller, local.path(), cut).end, RelayEnd::kTooMuch);
  ASSERT_FALSE(board->Children().empty()) << "sz was still sending when the caller went";
  caller->HangUp();
  EXPECT_TRUE(NoTransferRunning());
  // Call checks that it reaches the menu, so its result is not needed.
  Call();  // the board goes on
}

TEST_F(DemoBoardTest, CallerVanishingMidUploadLeavesNoHalfFile) {
  StartBoard();
  WriteFile(local / "HALF.BIN", BinaryPattern(4 << 20, 9));
  auto caller = Call();
  caller->Type("FU");
  ASSERT_NE(caller->ReadUntil("start your upload now.\r\n"), "");
  RelayLimits cut;
  cut.maxBytesToPeer = 200000;
  // Some 200000 bytes have gone out by now, so the board's rz is in the middle of the file when
  // the connection drops.
  EXPECT_EQ(SendFile(*caller, local / "HALF.BIN", cut).end, RelayEnd::kTooMuch);
  caller->HangUp();
  EXPECT_TRUE(NoTransferRunning());
  // The directory is polled, because the board may clear away the partial file only after rz has
  // ended.
  EXPECT_TRUE(WaitFor([&] { return DirectoryNames(uploads.path()).empty(); }, 20000))
      << testing::PrintToString(DirectoryNames(uploads.path()));
}

TEST_F(DemoBoardTest, StoppingTheBoardStopsItsTransfers) {
  WriteFile(files / "LARGE.BIN", BinaryPattern(1 << 20, 5));
  StartBoard();
  auto caller = Call();
  caller->Type("FD1");
  ASSERT_NE(caller->ReadUntil("start your download now.\r\n"), "");
  // The announcement can reach the caller before sz has been started, so the child is waited for.
  ASSERT_TRUE(WaitFor([&] { return !board->Children().empty(); }, 20000));
  // The process number is taken before Stop, as there is no running board to ask for its children
  // afterwards.
  pid_t sz = board->Children()[0];
  std::string log = board->Stop();
  // Signal 0 sends nothing and only asks whether the process exists; kill fails once sz is gone.
  EXPECT_TRUE(WaitFor([&] { return kill(sz, 0) != 0; }, 20000)) << "sz outlived the board";
  EXPECT_NE(log.find("stopped"), std::string::npos);
}

// Each of these must end the program with status 2 before it serves anyone. A value out of range,
// a value not offered and an unknown option share one message, which repeats the option and its
// value; a missing value and unusable directories have their own.
TEST(DemoBoardCommandLine, BadOptionsGiveAClearMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--port", "70000"}, "bad option or value: --port 70000"},
      {{"--port"}, "missing value after --port"},
      {{"--files", "/nonexistent/area"}, "cannot read the file area /nonexistent/area"},
      {{"--uploads", "/proc/uploads"}, "cannot write to the upload directory"},
      {{"--bogus", "1"}, "bad option or value: --bogus 1"},
      {{"--ssh-auth", "publickey"}, "bad option or value: --ssh-auth publickey"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {DEMO_BOARD_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}
}  // namespace
