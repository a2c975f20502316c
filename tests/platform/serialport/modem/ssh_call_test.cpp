// The virtual modem's SSH calls against OpenSSH's sshd on 127.0.0.1, with a
// key login and a forced command as the board: the host key question, the
// known_hosts file, a changed key, the board's end and DTR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/real_machine_fixture.h"
#include "support/serial_test_driver.h"
#include "support/sshd_peer.h"

namespace {
using namespace test_serial;
namespace fs = std::filesystem;

constexpr uint8_t kDcd = 0x80;

class SshCallTest : public RealMachineTest {
 protected:
  void SetUp() override {
    RealMachineTest::SetUp();
    std::string missing = sshd_peer::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    fs::create_directories(root_ + "/sshd");
    // The board: who it is for, its terminal, then every line back; BYE ends it.
    std::ofstream(root_ + "/board.sh")
        << "#!/bin/sh\n"
        << "touch " << root_ << "/board-ran\n"
        << "echo \"BOARD $TERM $(stty size)\"\n"
        << "while read line; do [ \"$line\" = BYE ] && { echo GOODBYE; exit 0; }; "
        << "echo \"GOT:$line\"; done\n";
    fs::permissions(root_ + "/board.sh", fs::perms::owner_all);
    sshd_ = std::make_unique<sshd_peer::Sshd>(root_ + "/sshd", root_ + "/board.sh");
    ASSERT_TRUE(sshd_->started()) << sshd_->log();
    Settings s = ModemSettings();
    s.modemSshIdentity = sshd_->userKey();
    std::ofstream(s.modemPhonebook)
        << "555-0300 ssh://" << sshd_peer::UserName() << "@127.0.0.1:" << sshd_->port() << "\n";
    Start(s);
    Open(1, 12);
  }
  std::string KnownHosts() const { return root_ + "/known_hosts"; }
  bool BoardRan() const { return fs::exists(root_ + "/board-ran"); }
  std::string Dial() {
    Send("ATDT555-0300\r");
    return ReceiveUntil("CONNECT 9600\r\n", 20);
  }
  bool WaitForMsr(uint8_t bit, bool on, double seconds = 20) {
    return WaitUntil([&] { return ((Msr() & bit) != 0) == on; }, seconds);
  }

  std::unique_ptr<sshd_peer::Sshd> sshd_;
};

TEST_F(SshCallTest, UnknownKeyIsAskedForAndOnlyYTrustsIt) {
  std::ofstream(KnownHosts()) << "# mine\nother.example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5\n";
  fs::permissions(KnownHosts(), fs::perms::owner_read | fs::perms::owner_write);
  std::string mine = sshd_peer::ReadAll(KnownHosts());
  std::string question =
      "HOST KEY ssh-ed25519 " + sshd_->hostFingerprint() + "\r\nTRUST THIS HOST (Y/N)? ";
  ASSERT_NE(Dial().find("CONNECT 9600"), std::string::npos);
  std::string asked = ReceiveUntil("(Y/N)? ", 20);
  EXPECT_NE(asked.find(question), std::string::npos) << asked;
  Send("n");
  std::string refused = ReceiveUntil("NO CARRIER\r\n", 20);
  EXPECT_NE(refused.find("n\r\nHOST NOT TRUSTED\r\n\r\nNO CARRIER"), std::string::npos) << refused;
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  EXPECT_EQ(sshd_peer::ReadAll(KnownHosts()), mine);
  EXPECT_FALSE(BoardRan());

  ASSERT_NE(Dial().find("CONNECT"), std::string::npos);
  EXPECT_NE(ReceiveUntil("(Y/N)? ", 20).find(question), std::string::npos);
  Send("Y");
  // The pseudo-terminal is ansi and as large as the terminal window.
  std::string board = ReceiveUntil("BOARD ansi 41 80", 20);
  EXPECT_NE(board.find("BOARD ansi 41 80"), std::string::npos) << board << sshd_->log();
  // The new key goes after the old lines; the file keeps its permissions.
  std::string stored = sshd_peer::ReadAll(KnownHosts());
  EXPECT_EQ(
      stored.rfind(mine + "[127.0.0.1]:" + std::to_string(sshd_->port()) + " ssh-ed25519 ", 0), 0u)
      << stored;
  EXPECT_EQ(fs::status(KnownHosts()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  Send("hello board\r");
  EXPECT_NE(ReceiveUntil("GOT:hello board", 20).find("GOT:hello board"), std::string::npos);

  // The board ends the session: the channel's close is the carrier's loss,
  // after what came before it.
  Send("BYE\r");
  std::string end = ReceiveUntil("NO CARRIER\r\n", 20);
  EXPECT_NE(end.find("GOODBYE"), std::string::npos) << end;
  EXPECT_LT(end.find("GOODBYE"), end.find("NO CARRIER"));
  EXPECT_TRUE(WaitForMsr(kDcd, false));

  // A known host is asked nothing.
  ASSERT_NE(Dial().find("CONNECT"), std::string::npos);
  std::string again = ReceiveUntil("BOARD ansi", 20);
  EXPECT_NE(again.find("BOARD ansi"), std::string::npos) << again;
  EXPECT_EQ(again.find("TRUST"), std::string::npos) << again;
  EXPECT_EQ(sshd_peer::ReadAll(KnownHosts()), stored);
  // DTR off hangs up.
  SetDtr(false);
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  SetDtr(true);
  EXPECT_NE(ReceiveUntil("NO CARRIER\r\n", 20).find("NO CARRIER"), std::string::npos);
  Send("AT\r");
  EXPECT_NE(ReceiveUntil("OK\r\n", 20).find("OK"), std::string::npos);
}

TEST_F(SshCallTest, ChangedKeyEndsTheCallBeforeAnyLogin) {
  ASSERT_TRUE(sshd_peer::MakeKey(root_ + "/other_key"));
  std::string line = sshd_->KnownHostsLineFor(root_ + "/other_key.pub");
  std::ofstream(KnownHosts()) << "# mine\n" << line;
  ASSERT_NE(Dial().find("CONNECT"), std::string::npos);
  std::string got = ReceiveUntil("NO CARRIER\r\n", 20);
  EXPECT_NE(got.find("HOST KEY CHANGED\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("NOW    ssh-ed25519 " + sshd_->hostFingerprint() + "\r\n"), std::string::npos)
      << got;
  std::string old = sshd_peer::Fingerprint(root_ + "/other_key.pub");
  EXPECT_NE(got.find("STORED ssh-ed25519 " + old + "\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("TRUST"), std::string::npos) << got;
  EXPECT_TRUE(WaitForMsr(kDcd, false));
  EXPECT_EQ(sshd_peer::ReadAll(KnownHosts()), "# mine\n" + line);
  EXPECT_EQ(sshd_->log().find("Accepted"), std::string::npos) << sshd_->log();
  EXPECT_FALSE(BoardRan());
}
}  // namespace
