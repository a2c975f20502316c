#include "session.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "file_area.h"
#include "relay.h"
#include "screens.h"
#include "telnet_connection.h"

void Log(const std::string& line) {
  // One mutex for all calls, so that sessions on different threads write their lines one at a
  // time.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "demo-board: %s\n", line.c_str());
}

namespace {
using Clock = std::chrono::steady_clock;

// Each row gives the option, what we offer and what we ask of the peer; -1 ends the table. Echo is
// claimed for our side only, which makes a client stop showing typed keys itself.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Lies outside 0 to 255, so it cannot be mistaken for a byte. It also stands for a wait that ran
// out.
constexpr int kGone = -1;

class Caller {
 public:
  Caller(int socket, int node, const BoardConfig& config, bool plain)
      : link_(socket, kOptions, plain), node_(node), config_(config) {}

  // Returns when the caller leaves, idles out or chooses G. NextKey gives letters in upper case,
  // so the cases need only capitals.
  void Run() {
    Greet();
    Show(WelcomeScreen(Info()));
    while (link_.Alive()) {
      int key = NextKey(config_.idleMinutes * 60 * 1000);
      if (key == kGone) break;
      switch (key) {
        case 'W':
          Show(WelcomeScreen(Info()));
          break;
        case 'A':
          Page(AvatarScreen());
          break;
        case 'M':
          Page(MusicScreen());
          break;
        case 'C':
          CursorReport();
          break;
        case 'F':
          FileArea();
          if (link_.Alive()) Show(MenuScreen());
          break;
        case 'G':
          Show(GoodbyeScreen());
          return;
        default:  // anything else, garbage included, is not a choice
          break;
      }
    }
  }

 private:
  // The wait ends as soon as binary mode is agreed both ways; a client that refuses or ignores it
  // costs the full 1.5 seconds. Keys typed meanwhile are dropped with the rest of the input.
  void Greet() {
    link_.Negotiate(TELNET_WILL, TELNET_TELOPT_ECHO);
    link_.Negotiate(TELNET_WILL, TELNET_TELOPT_SGA);
    link_.Negotiate(TELNET_DO, TELNET_TELOPT_SGA);
    link_.Negotiate(TELNET_WILL, TELNET_TELOPT_BINARY);
    link_.Negotiate(TELNET_DO, TELNET_TELOPT_BINARY);
    // Give the caller a moment to agree, so the welcome can tell the mode.
    auto deadline = Clock::now() + std::chrono::milliseconds(1500);
    while (link_.Alive() && !Binary() && Clock::now() < deadline) link_.Pump(50);
    link_.Input().clear();  // a raw client's reply to the options is no key
  }

  // Telnet agrees on each direction separately, so both are tested. The result ends the wait in
  // Greet and is shown on the welcome page; a transfer starts without it too.
  bool Binary() const {
    return link_.WeWill(TELNET_TELOPT_BINARY) && link_.PeerWill(TELNET_TELOPT_BINARY);
  }
  CallerInfo Info() const { return {node_, config_.nodes, Binary()}; }

  void Show(const std::string& bytes) {
    link_.Send(bytes);
    link_.Flush();
  }

  void Page(const std::string& bytes) {
    Show(bytes + PressAnyKey());
    if (AnyKey()) Show(MenuScreen());
  }

  // Waits up to millis for a byte; kGone when none came or the caller left.
  int NextByte(int millis) {
    // The deadline is fixed once, so traffic that brings no input, such as telnet commands, does
    // not lengthen the wait. Bytes already in the buffer are returned even if the link has gone.
    auto deadline = Clock::now() + std::chrono::milliseconds(millis);
    while (link_.Input().empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!link_.Alive() || left.count() <= 0) return kGone;
      if (!link_.Pump(int(std::min<long long>(left.count(), 1000)))) return kGone;
    }
    // Without the unsigned cast a byte 0xFF could come out as -1, which is kGone.
    unsigned char c = static_cast<unsigned char>(link_.Input()[0]);
    link_.Input().erase(0, 1);
    return c;
  }

  // As NextByte; a caller idle for that long is said goodbye to.
  int NextByteOrGoodbye(int millis) {
    int c = NextByte(millis);
    // kGone on a live link is taken as the wait running out. MarkGone then makes the later tests
    // of Alive fail, so the whole call ends, not just this wait.
    if (c == kGone && link_.Alive()) {
      Show(GoodbyeScreen());
      link_.MarkGone();
    }
    return c;
  }

  // The next key that could be a choice, upper-cased. Escape sequences
  // (arrow and function keys) and control bytes are passed over.
  int NextKey(int millis) {
    // Each byte passed over starts the wait anew.
    for (;;) {
      int c = NextByteOrGoodbye(millis);
      if (c == kGone) return kGone;
      if (c == 27) {
        SkipEscapeSequence();
        continue;
      }
      // Space, DEL and bytes above 126 are skipped. 'd' is 100 and becomes 68, 'D'.
      if (c > 32 && c < 127) return c >= 'a' && c <= 'z' ? c - 32 : c;
    }
  }

  // "Press any key": any key counts, Space and Enter too. An arrow or
  // function key's sequence, and the LF or NUL a telnet client sends after
  // the CR of Enter, belong to that one key. False when the caller left.
  bool AnyKey() {
    int c = NextByteOrGoodbye(config_.idleMinutes * 60 * 1000);
    if (c == kGone) return false;
    if (c == 27) {
      SkipEscapeSequence();
    } else if (c == '\r') {
      // Only peeked at, so that a real key pressed soon after Enter stays in the buffer for the
      // menu.
      int next = PeekByte(100);
      if (next == '\n' || next == 0) link_.Input().erase(0, 1);
    }
    return true;
  }

  // The next byte without taking it, waiting up to millis; kGone for none.
  int PeekByte(int millis) {
    auto deadline = Clock::now() + std::chrono::milliseconds(millis);
    while (link_.Input().empty() && link_.Alive() && Clock::now() < deadline) link_.Pump(20);
    return link_.Input().empty() ? kGone : static_cast<unsigned char>(link_.Input()[0]);
  }

  // The ESC itself has been taken already. The short waits let a lone Esc key end here after 100
  // ms.
  void SkipEscapeSequence() {
    int c = NextByte(100);
    if (c == '[') {
      // Parameter bytes keep the loop going, and the byte that stops it is the final one, already
      // taken: for ESC [ 5 ~ nothing is left over.
      while ((c = NextByte(100)) != kGone && c >= 0x20 && c < 0x40) {
      }
    } else if (c == 'O') {
      NextByte(100);
    }
  }

  void CursorReport() {
    // Bytes from before the question must not pass for its answer.
    link_.Input().clear();
    Show(CprQuestion());
    std::string reply;
    auto deadline = Clock::now() + std::chrono::milliseconds(config_.cprWaitMillis);
    while (link_.Alive() && reply.empty() && Clock::now() < deadline) {
      link_.Pump(50);
      // A report may arrive in pieces; until it is whole, TakeReport leaves the input as it is and
      // the loop tries again.
      reply = TakeReport();
    }
    if (!link_.Alive()) return;
    Log("caller on node " + std::to_string(node_) +
        (reply.empty() ? ": no cursor report" : ": cursor report"));
    Page(CprAnswer(reply));
  }

  // Takes ESC [ row ; column R out of the input, with what came before it.
  std::string TakeReport() {
    std::string& in = link_.Input();
    for (size_t start = in.find('\x1b'); start != std::string::npos;
         start = in.find('\x1b', start + 1)) {
      size_t i = start + 1;
      if (i >= in.size() || in[i] != '[') continue;
      bool digits = false, separator = false;
      // Reads "10;40" of ESC [ 10;40R: the separator clears digits, so the second number needs a
      // digit of its own, and a second ';' stops the scan. The bound of 16 rejects overlong
      // numbers.
      for (++i; i < in.size() && i - start < 16; ++i) {
        char c = in[i];
        if (c >= '0' && c <= '9') {
          digits = true;
        } else if (c == ';' && digits && !separator) {
          separator = true;
          digits = false;
        } else {
          break;
        }
      }
      if (i < in.size() && in[i] == 'R' && separator && digits) {
        std::string reply = in.substr(start, i + 1 - start);
        in.erase(0, i + 1);
        return reply;
      }
    }
    return {};
  }

  void FileArea() {
    // An empty uploads directory turns uploads off, both on the screen and for the key.
    bool uploads = !config_.uploads.empty();
    for (;;) {
      std::vector<FileEntry> files = ListFiles(config_.downloads);
      Show(FileAreaScreen(files, uploads));
      int key = NextKey(config_.idleMinutes * 60 * 1000);
      if (key == kGone || key == 'Q') return;
      if (key == 'D' && !files.empty()) {
        Show("\r\n   Which file (1-" + std::to_string(files.size()) + ")? ");
        // One minute for the choice; if it runs out, NextKey says goodbye and the call ends.
        int pick = NextKey(60 * 1000);
        if (pick == kGone) return;
        // The choice is a single key: with three files '1' to '3' pass, and '1' becomes index 0.
        // Others bring the list up again.
        if (pick < '1' || pick >= '1' + int(files.size())) continue;
        Download(files[size_t(pick - '1')]);
      } else if (key == 'U' && uploads) {
        Upload();
      } else {
        continue;
      }
      if (!link_.Alive()) return;
      Show(PressAnyKey());
      if (!AnyKey()) return;
    }
  }

  void Download(const FileEntry& file) {
    Show("\r\n\r\n   In Clickdeck click DOWN, then Zmodem and Ok.\r\n   Sending " + file.name +
         " with ZMODEM: start your download now.\r\n");
    Log("node " + std::to_string(node_) + ": sending " + file.name);
    // No time-outs of sz's own: on a paced call the relay and the sockets let
    // sz send the whole file long before the caller has it, and sz would give
    // up waiting for the answer to its end of file (and cancel a transfer
    // that was arriving whole). The relay's idle limit stands in for them.
    RelayResult r = RunRelayed(link_, {"sz", "-b", "-O", "--", config_.downloads + "/" + file.name},
                               config_.downloads, RelayLimits{});
    Settle();
    bool ok = r.end == RelayEnd::kProgramEnded && r.exitStatus == 0;
    Log("node " + std::to_string(node_) + ": sending " + file.name + (ok ? " done" : " failed"));
    if (link_.Alive())
      Show("\r\n   " + std::string(ok ? "Sent " + file.name + "." : Failure(r)) + "\r\n");
  }

  void Upload() {
    // The files arrive in a directory made for this upload and go on to KeepReceived only after rz
    // succeeds, so a failed transfer can be removed as a whole.
    std::string incoming = MakeIncoming(config_.uploads);
    if (incoming.empty()) {
      Show("\r\n\r\n   Uploads are not possible at the moment.\r\n");
      Log("node " + std::to_string(node_) + ": cannot make a directory in " + config_.uploads);
      return;
    }
    Show(
        "\r\n\r\n   In Clickdeck click UP, then Zmodem and Ok, and name the file.\r\n"
        "   Ready to receive with ZMODEM: start your upload now.\r\n");
    RelayLimits limits;
    // Counts the bytes the caller sends, ZMODEM's own included, so the largest file that fits is a
    // little smaller than this.
    limits.maxBytesFromPeer = config_.maxUpload;
    RelayResult r = RunRelayed(link_, {"rz", "-b", "-R", "-R"}, incoming, limits);
    Settle();
    if (r.end != RelayEnd::kProgramEnded || r.exitStatus != 0) {
      RemoveTree(incoming);  // a broken transfer leaves no half files behind
      Log("node " + std::to_string(node_) + ": upload failed");
      if (link_.Alive()) Show("\r\n   " + Failure(r) + " Nothing was kept.\r\n");
      return;
    }
    std::vector<FileEntry> kept = KeepReceived(incoming, config_.uploads);
    std::string text = kept.empty() ? "Nothing was received." : "Received:";
    for (const FileEntry& f : kept) {
      text += " " + f.name + " (" + std::to_string(f.size) + " bytes)";
      Log("node " + std::to_string(node_) + ": received " + f.name);
    }
    Show("\r\n   " + text + "\r\n");
  }

  // The default covers a program that ended with an error. The text for kTooMuch can speak of an
  // upload because only Upload sets a byte limit.
  static std::string Failure(const RelayResult& r) {
    switch (r.end) {
      case RelayEnd::kTooMuch:
        return "The upload was too large and was stopped.";
      case RelayEnd::kIdle:
        return "Nothing moved for too long; the transfer was stopped.";
      case RelayEnd::kNoProgram:
        return "The transfer program could not be started.";
      default:
        return "The transfer failed or was cancelled.";
    }
  }

  // The caller's transfer program may still send its last bytes: let them
  // pass before the next key is read.
  void Settle() {
    // Ends after half a second without new input, but after about three seconds at the latest, or
    // a peer that keeps sending would hold the session here. Bytes at 0.2 seconds move the end to
    // about 0.7.
    auto until = Clock::now() + std::chrono::seconds(3);
    auto quiet = Clock::now() + std::chrono::milliseconds(500);
    while (link_.Alive() && Clock::now() < until && Clock::now() < quiet) {
      size_t before = link_.Input().size();
      link_.Pump(100);
      if (link_.Input().size() != before) quiet = Clock::now() + std::chrono::milliseconds(500);
    }
    link_.Input().clear();
  }

  TelnetConnection link_;
  int node_;
  // A reference, so the configuration must outlive the session.
  const BoardConfig& config_;
};
}  // namespace

void RunSession(int socket, int node, const BoardConfig& config, bool plain) {
  Log("caller on node " + std::to_string(node));
  Caller(socket, node, config, plain).Run();
  Log("node " + std::to_string(node) + " free");
}
