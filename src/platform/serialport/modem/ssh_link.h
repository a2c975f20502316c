// Internal: an SSH call of the virtual modem, through libssh, without ever
// blocking the line thread. Once the TCP connection is up the modem has
// carrier and the call negotiates, with the modem's own texts and
// questions in the terminal window:
//
//   key exchange -> host key checked against the known_hosts file
//     unknown: "HOST KEY <type> SHA256:..." and "TRUST THIS HOST (Y/N)?",
//              one key; Y stores the key, anything else ends the call
//     changed: "HOST KEY CHANGED" and both fingerprints; the call ends
//              before any login is tried
//   -> login: none, the user's keys, then a password or keyboard-
//      interactive answers read on the modem's "PASSWORD:" line (typed
//      characters shown as '*', Enter sends)
//   -> a session channel with a pseudo-terminal "ansi" of 80x41 and a shell
//
// after which the channel carries the terminal's bytes unchanged both ways.
// A call that ends while it negotiates leaves one line saying why.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

struct ssh_session_struct;
struct ssh_channel_struct;

class SshLink {
 public:
  struct Options {
    std::string host;
    int port = 22;
    std::string user;
    std::string knownHosts;  // the OpenSSH known_hosts file
    std::string identity;    // a private key tried before the usual ones ("" none)
    std::string sshDir;      // where the usual keys are (~/.ssh)
  };
  // Takes over the connected, non-blocking socket.
  SshLink(int fd, const Options& options, uint64_t now);
  ~SshLink();
  SshLink(const SshLink&) = delete;
  SshLink& operator=(const SshLink&) = delete;

  // Moves the negotiation on as far as it goes now; the modem's texts go to
  // `toDte`.
  void Negotiate(uint64_t now, std::string& toDte);
  // The terminal's bytes while the link asks: answers, echoed into `toDte`.
  // Bytes that come while it asks nothing are dropped.
  void TakeKeys(const char* data, size_t size, uint64_t now, std::string& toDte);

  bool Open() const { return phase_ == Phase::kOpen; }
  bool Failed() const { return phase_ == Phase::kFailed; }
  // Waits for the terminal's answer (nothing to read from the board then).
  bool Asking() const { return phase_ == Phase::kAskTrust || phase_ == Phase::kAskAnswer; }

  // Open: hands the channel what it takes now of `fromDte` (erased there).
  void Send(std::string& fromDte);
  // Open: the board's bytes, up to `room`. False once the channel has closed
  // (or the connection broke), with everything before the close delivered.
  bool Receive(std::string& toDte, size_t room);
  // libssh holds bytes for the socket.
  bool WantsWrite() const;
  // When a board that leaves the negotiation hanging is given up on.
  uint64_t Deadline() const;

  static constexpr int kColumns = 80, kRows = 41;

 private:
  enum class Phase {
    kKeyExchange,
    kAskTrust,
    kAuthNone,
    kAuthKeys,
    kAuthPassword,
    kAuthKbdint,
    kAskAnswer,
    kChannel,
    kPty,
    kShell,
    kOpen,
    kFailed,
  };
  // A question for the terminal: a secret (the PASSWORD: line) or a prompt
  // the board wants echoed.
  struct Prompt {
    std::string text;
    bool secret;
  };

  void Step(uint64_t now, std::string& toDte);
  void CheckHostKey(std::string& toDte);
  void Trust(std::string& toDte);
  void AfterAuth(int result, std::string& toDte);
  void NextMethod(std::string& toDte);
  void AskNextPrompt(std::string& toDte);
  void Answered(std::string& toDte);
  void KbdintPrompts(std::string& toDte);
  void Fail(const std::string& why, std::string& toDte);
  void Forget();
  void WaitForServer(uint64_t now);
  std::string Error() const;

  Options options_;
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
  Phase phase_ = Phase::kKeyExchange;
  uint64_t deadline_ = 0;
  unsigned methods_ = 0;  // what the board still takes
  bool triedKeys_ = false, triedPassword_ = false;
  // The questions left in this round, the typed answer, the answers given.
  std::deque<Prompt> prompts_;
  std::string answer_;
  bool answeringPassword_ = false;  // the answer goes to the password method
  unsigned kbdintAnswers_ = 0;
  int kbdintRounds_ = 0;
  bool swallowLf_ = false;  // the LF after the CR that ended an answer
  bool again_ = false;      // the step asks to be run again at once
  std::string unsaid_;      // why a link that could not start failed
};
