// What the virtual modem dials: addresses, the caller's name for a login
// the address leaves open, and rlogin's first bytes.
#include "platform/dial_address.h"

#include <gtest/gtest.h>

#include "platform/serialport/modem/caller_name.h"
#include "platform/serialport/modem/rlogin_link.h"

namespace {
TEST(DialAddressTest, ReadsSchemeUserHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    LineKind kind;
    const char* user;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"bbs.example.org", true, LineKind::kTelnet, "", "bbs.example.org", 23},
      {"127.0.0.1:2323", true, LineKind::kTelnet, "", "127.0.0.1", 2323},
      {"ssh://sysop@bbs.example.org", true, LineKind::kSsh, "sysop", "bbs.example.org", 22},
      {"SSH://bbs.example.org:2222", true, LineKind::kSsh, "", "bbs.example.org", 2222},
      {"rlogin://guest@[::1]", true, LineKind::kRlogin, "guest", "::1", 513},
      {"raw://10.0.0.1:6400", true, LineKind::kRaw, "", "10.0.0.1", 6400},
      {"telnet://[::1]:2323", true, LineKind::kTelnet, "", "::1", 2323},
      {"gopher://bbs.example.org", false, {}, "", "", 0},
      {"ssh://@bbs.example.org", false, {}, "", "", 0},
      {"ssh://a@b@bbs.example.org", false, {}, "", "", 0},
      {"ssh://user:secret@bbs.example.org", false, {}, "", "", 0},  // no passwords in addresses
      {"ssh://", false, {}, "", "", 0},
      {"bbs.example.org:0", false, {}, "", "", 0},
      {"bbs.example.org:65536", false, {}, "", "", 0},
      {"bbs example.org", false, {}, "", "", 0},
      {"bbs.example.org/path", false, {}, "", "", 0},
      {"bbs\x1b[2J.example.org", false, {}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DialAddress a;
    ASSERT_EQ(ParseDialAddress(c.text, a), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    DialAddress again;
    ASSERT_TRUE(ParseDialAddress(FormatDialAddress(a), again)) << FormatDialAddress(a);
    EXPECT_EQ(FormatDialAddress(again), FormatDialAddress(a));
  }
}

TEST(CallerNameTest, TheFifthValueOfZvtCfgAsTheTerminalReadsIt) {
  struct Case {
    const char* contents;
    const char* name;
  };
  const Case cases[] = {
      {"9600\r\n1\r\nATZ\r\nATH0\r\nTester\r\n", "Tester"},
      {" 2400\r\n1\r\n\"ATZ,X4\"\r\nATH0\r\n  Jane Doe\r\n", "Jane Doe"},
      {"9600\r\n1\r\nATZ,X4\r\nATH0\r\nTester\r\n", "ATH0"},  // the comma moves the values down
      {"9600\r\n1\r\nATZ\r\nATH0\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FifthConfigValue(c.contents), c.name) << c.contents;
}

// Only the server's first NUL is the protocol's: binary data keeps its own.
TEST(RloginLinkTest, OnlyTheFirstNulIsTakenAndDataGoesAsItIs) {
  RloginLink link("Tester", "sysop");
  std::string toNet, toDte;
  link.Receive("\0welcome", 8, toDte, toNet);
  link.Receive("\0x", 2, toDte, toNet);
  EXPECT_EQ(toDte, std::string("welcome\0x", 9));
  link.Urgent(0x02, toNet);  // a flush request asks nothing of the client
  link.Send("\xFF\x00\r", 3, toNet);
  EXPECT_EQ(toNet, std::string("\xFF\x00\r", 3));
}
}  // namespace
