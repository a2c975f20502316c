// The virtual modem's command mode on COM1 of the headless platform: the AT
// command set, result codes and S registers, and bad input.
#include <gtest/gtest.h>

#include "support/headless_fixture.h"
#include "support/serial_test_driver.h"

namespace {
using namespace test_serial;

class ModemCommandTest : public HeadlessTest {
 protected:
  HeadlessOptions Options() override {
    HeadlessOptions options;
    options.settings.com[0] = "modem";
    options.settings.modemPace = true;  // the line keeps the DTE rate's time
    return options;
  }
  void SetUp() override {
    HeadlessTest::SetUp();
    Open(1, 12);
  }
  // Sends bytes and answers everything the modem sent back meanwhile.
  std::string Type(const std::string& bytes) {
    Send(bytes);
    HeadlessAdvanceSeconds(0.05 + bytes.size() * 0.0011);
    std::string got;
    WaitUntil(
        [&] {
          std::string more = Take();
          got += more;
          return more.empty();
        },
        1);
    return got;
  }
  std::string Line(const std::string& command) { return Type(command + "\r"); }
};

TEST_F(ModemCommandTest, CommandsAndTheirResults) {
  ASSERT_EQ(Line("ATE0"), "ATE0\r\r\nOK\r\n") << "echo until E0 is in force";
  struct Case {
    std::string command, answer;
  };
  // The cases share one modem and depend on the ATE0 above: with echo on, each answer would start
  // with the command.
  for (const Case& c : {
           Case{"AT", "\r\nOK\r\n"},
           Case{"at", "\r\nOK\r\n"},
           Case{"aT e0 v1 x4", "\r\nOK\r\n"},
           Case{"ATS0=2S0?", "\r\n002\r\n\r\nOK\r\n"},
           Case{"ATS7=30 S7?", "\r\n030\r\n\r\nOK\r\n"},
           Case{"ATS12 ?", "\r\n050\r\n\r\nOK\r\n"},
           Case{"ATS40=1", "\r\nERROR\r\n"},
           Case{"ATS7=256", "\r\nERROR\r\n"},
           Case{"ATX5", "\r\nERROR\r\n"},
           Case{"ATE0Q0V1X4&C1&D2&K3&S0L2M1B0", "\r\nOK\r\n"},
           Case{"AT&Z", "\r\nERROR\r\n"},
           Case{"ATFOO", "\r\nERROR\r\n"},
           Case{"ATI0", "\r\n9600\r\n\r\nOK\r\n"},
           Case{"ATH", "\r\nOK\r\n"},
           Case{"ATO", "\r\nNO CARRIER\r\n"},
           Case{"ATA", "\r\nNO CARRIER\r\n"},
           Case{"ATD", "\r\nERROR\r\n"},
           Case{"ATDT", "\r\nERROR\r\n"},
           Case{"ATDT5551212", "\r\nNO CARRIER\r\n"},  // no phone book
       }) {
    EXPECT_EQ(Line(c.command), c.answer) << c.command;
  }
}

TEST_F(ModemCommandTest, NumericAndQuietResults) {
  Line("ATE0");
  // V0 already applies to its own answer, a bare digit and CR, just as Q1 silences its own result
  // below.
  EXPECT_EQ(Line("ATV0"), "0\r");
  EXPECT_EQ(Line("ATX9"), "4\r");
  EXPECT_EQ(Line("ATI0"), "9600\r\n0\r");
  EXPECT_EQ(Line("ATQ1"), "");
  EXPECT_EQ(Line("ATX9"), "");
  EXPECT_EQ(Line("ATQ0V1"), "\r\nOK\r\n");
}

TEST_F(ModemCommandTest, ResetAndFactoryProfile) {
  Line("ATE0V0S7=9");
  EXPECT_EQ(Line("ATZ"), "\r\nOK\r\n") << "Z answers in the factory profile";
  // The echo is back, which shows that Z undid E0 as well as V0 and S7=9.
  EXPECT_EQ(Line("ATS7?"), "ATS7?\r\r\n050\r\n\r\nOK\r\n");
  Line("ATE0S2=33");
  // The rest of the line is still carried out after &F: E0 turns the echo off again and S2 reads
  // its factory value 43, not 33.
  EXPECT_EQ(Line("AT&FE0S2?"), "\r\n043\r\n\r\nOK\r\n");
}

TEST_F(ModemCommandTest, RepeatAndBackspace) {
  Line("ATE0");
  // The backspace deletes the 5, so the modem sees ATS0=7.
  EXPECT_EQ(Line("ATS0=5\b7"), "\r\nOK\r\n");
  EXPECT_EQ(Line("ATS0?"), "\r\n007\r\n\r\nOK\r\n");
  EXPECT_EQ(Type("A/"), "\r\n007\r\n\r\nOK\r\n") << "A/ repeats the last line at once";
}

TEST_F(ModemCommandTest, GarbageAndOverlongLinesDoNoHarm) {
  Line("ATE0");
  EXPECT_EQ(Line("hello world"), "") << "no AT, no command";
  std::string binary;
  // Without the letter A no command can begin, and without CR no line ends. These bytes thus still
  // stand before the AT of the next line, which must be recognised all the same.
  for (int i = 0; i < 256; ++i)
    if (i != 'a' && i != 'A' && i != 13) binary.push_back(static_cast<char>(i));
  EXPECT_EQ(Type(binary), "");
  EXPECT_EQ(Line("AT" + std::string(300, 'V')), "\r\nERROR\r\n");
  EXPECT_EQ(Line("AT" + std::string(255, ' ')), "\r\nOK\r\n") << "255 characters still fit";
  EXPECT_EQ(Line("AT"), "\r\nOK\r\n");
}

TEST_F(ModemCommandTest, LinesAndResultsAtTheDteRate) {
  // Idle: DSR and CTS on, no carrier, no ring.
  EXPECT_EQ(Msr() & 0xF0, 0x30);
  uint64_t start = HeadlessNow();
  Send("AT\r");
  std::string got = ReceiveUntil("OK\r\n", 1);
  EXPECT_EQ(got, "AT\r\r\nOK\r\n");
  // One character time (1042 us at 9600) for "A" to go out, then the nine
  // bytes back one after another (the echo runs beside the sending).
  EXPECT_GE(HeadlessNow() - start, 10 * 1042u);
}
}  // namespace
