/*
 * Carries one SSH call over a socket that is already connected, using libssh in non-blocking mode.
 * The phase is the shared state: Negotiate repeats Step, which makes one libssh call and moves the
 * phase on if that call went through. Questions for the user stop this loop; TakeKeys collects the
 * reply, sets the next phase, and the next Negotiate goes on from there. Once the phase is open,
 * Send and Receive pass bytes between the terminal and the channel. Typed secrets are held in one
 * buffer that is wiped when the login method has finished with it, and at any failure.
 */
#include "platform/serialport/modem/ssh_link.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "platform/serialport/modem/known_hosts.h"
#include "platform/trace.h"

namespace {
// Negotiate renews this wait after each step that goes through, so it bounds one silence and not
// the whole login.
constexpr uint64_t kServerWait = 30000000;  // microseconds the board may keep us waiting
constexpr size_t kLongestAnswer = 255;
constexpr int kMostKbdintRounds = 8;  // a board that keeps asking is given up on
constexpr size_t kLongestShown = 72;  // a text of the board's, as the modem shows it
constexpr uint32_t kReadChunk = 16384;
constexpr char kBackspace = 8, kEscape = 27, kDelete = 127, kXon = 17, kXoff = 19;

// libssh writes nothing to the user's terminal.
void Silence(int, const char*, const char*, void*) {}
void QuietLibssh() {
  static std::once_flag once;
  std::call_once(once, [] {
    ssh_set_log_level(SSH_LOG_NOLOG);
    ssh_set_log_callback(Silence);
  });
}

// A key that needs a passphrase is passed over: nothing is asked on a tty.
int NoPassphrase(const char*, char*, size_t, int, int, void*) {
  return -1;
}
ssh_callbacks_struct& Callbacks() {
  // One object serves every session. It is static because libssh keeps the pointer it is given and
  // does not copy the struct.
  static ssh_callbacks_struct callbacks = [] {
    ssh_callbacks_struct c{};
    ssh_callbacks_init(&c);
    c.auth_function = NoPassphrase;
    return c;
  }();
  return callbacks;
}

// A board's text as one line of the modem's: printable, upper case, short.
std::string Shown(const char* text) {
  std::string shown;
  // The limit counts the characters kept, not those read. Control bytes and bytes above 126 vanish
  // without a space in their place: "Hi\r\nyou" becomes "HIYOU", and a null text gives an empty
  // line.
  for (const char* p = text ? text : ""; *p && shown.size() < kLongestShown; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 32 && c < 127) shown += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return shown;
}

// "ssh-ed25519 SHA256:..." for a key.
std::string Fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  std::string text =
      ssh_key_type_to_char(ssh_key_type(key)) ? ssh_key_type_to_char(ssh_key_type(key)) : "unknown";
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    char* printed = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    if (printed) text += std::string(" ") + printed;
    ssh_string_free_char(printed);
    ssh_clean_pubkey_hash(&hash);
  }
  return text;
}

// The name the known_hosts file gives the host: "[host]:port" off port 22.
std::string KnownHostName(const std::string& host, int port) {
  return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

// What libssh says of a session, for the trace ("" for nothing).
const char* Said(const char* text) {
  return text ? text : "";
}

// The login methods a board takes, for the trace.
std::string MethodNames(unsigned methods) {
  std::string names;
  // Names come out in the order of this table, whatever order the board listed them in: password
  // and publickey together give "publickey,password".
  for (auto [bit, name] : {std::pair<unsigned, const char*>{SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
                           {SSH_AUTH_METHOD_PASSWORD, "password"},
                           {SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"}})
    if (methods & bit) names += names.empty() ? name : std::string(",") + name;
  return names.empty() ? "none of ours" : names;
}

void Wipe(std::string& secret) {
  // explicit_bzero is used because a plain memset before clear() may be optimised away. It covers
  // size() bytes only, so a character taken off the end must be zeroed where it is removed, as
  // TakeKeys does.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}
}  // namespace

SshLink::SshLink(int fd, const Options& options, uint64_t now) : options_(options) {
  QuietLibssh();
  // TakeKeys stops at kLongestAnswer characters, so the string never outgrows this reservation and
  // never reallocates while a secret is in it.
  answer_.reserve(kLongestAnswer + 1);  // a secret is never moved and left behind
  session_ = fd >= 0 ? ssh_new() : nullptr;
  if (!session_) {
    // The link owns the socket from the moment it is constructed, so it is closed here even though
    // no session exists to hold it.
    if (fd >= 0) close(fd);
    phase_ = Phase::kFailed;
    // There is no terminal buffer to write to in the constructor; the first Negotiate delivers
    // this text.
    unsaid_ = "SSH FAILED: NO ROOM FOR THE CALL";
    return;
  }
  socket_t socket = fd;
  int port = options.port;
  bool no = false;
  ssh_options_set(session_, SSH_OPTIONS_FD, &socket);
  ssh_options_set(session_, SSH_OPTIONS_HOST, options.host.c_str());
  ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
  if (!options.user.empty()) ssh_options_set(session_, SSH_OPTIONS_USER, options.user.c_str());
  // Only what the settings say counts: no ssh_config of the user's or the
  // system's, and the modem's own known hosts alone.
  ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, options.knownHosts.c_str());
  ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  if (!options.sshDir.empty())
    ssh_options_set(session_, SSH_OPTIONS_SSH_DIR, options.sshDir.c_str());
  if (!options.identity.empty())
    ssh_options_set(session_, SSH_OPTIONS_IDENTITY, options.identity.c_str());
  ssh_set_callbacks(session_, &Callbacks());
  // Without this, ssh_connect and the login calls would hold up the calling thread until the board
  // answered. With it they return an "again" code, which Step and AfterAuth treat as no progress.
  ssh_set_blocking(session_, 0);
  WaitForServer(now);
}

SshLink::~SshLink() {
  Forget();
  // The channel belongs to the session, so it is closed and freed while the session still exists.
  if (channel_) {
    ssh_channel_close(channel_);
    ssh_channel_free(channel_);
  }
  if (session_) {
    ssh_disconnect(session_);
    ssh_free(session_);
  }
}

// Called at the end of a password or keyboard-interactive attempt, on failure and on destruction.
// It also drops the questions not yet answered.
void SshLink::Forget() {
  Wipe(answer_);
  for (Prompt& p : prompts_) Wipe(p.text);
  prompts_.clear();
}

void SshLink::WaitForServer(uint64_t now) {
  deadline_ = now + kServerWait;
}

uint64_t SshLink::Deadline() const {
  // There is no deadline while the user is being asked, so a slow typist is not cut off; nor is
  // there one once the call is open or has failed.
  return Open() || Failed() || Asking() ? UINT64_MAX : deadline_;
}

std::string SshLink::Error() const {
  // The text may be empty, or contain nothing that Shown keeps, so the fallback makes sure the
  // user still gets a reason.
  std::string why = Shown(session_ ? ssh_get_error(session_) : "");
  return why.empty() ? "THE CONNECTION BROKE" : why;
}

// An empty reason means the caller has already written its own text, as CheckHostKey does for a
// changed key. The session and channel stay allocated until the destructor.
void SshLink::Fail(const std::string& why, std::string& toDte) {
  Trace("ssh: the call ends: ", why.empty() ? "the host key has changed" : why);
  if (!why.empty()) toDte += why + "\r\n";
  Forget();
  phase_ = Phase::kFailed;
}

// Must be called again whenever the socket has something new or the deadline passes. A known host
// with an accepted key needs six steps: key exchange, none, keys, channel, pty, shell. The loop's
// limit of 16 bounds the work of one call; what is left over continues in the next.
void SshLink::Negotiate(uint64_t now, std::string& toDte) {
  if (!unsaid_.empty()) toDte += unsaid_ + "\r\n";
  unsaid_.clear();
  // Each step that goes through makes the next one possible at once.
  for (int steps = 0; steps < 16 && !Open() && !Failed() && !Asking(); ++steps) {
    Phase before = phase_;
    again_ = false;
    Step(now, toDte);
    // An unchanged phase means libssh is waiting for the board. The exception is a step that set
    // again_, which wants the same phase run once more.
    if (phase_ == before && !again_) break;
    WaitForServer(now);
  }
  // Progress in this call has already pushed the deadline past now, so only a call that ends
  // without any can time out here.
  if (!Open() && !Failed() && !Asking() && now >= deadline_)
    Fail("NO ANSWER FROM THE BOARD", toDte);
}

// Returning with the phase unchanged is how a step says "not yet"; the same libssh call is then
// repeated on the next round, with the same arguments.
void SshLink::Step(uint64_t, std::string& toDte) {
  int rc;
  switch (phase_) {
    case Phase::kKeyExchange:
      rc = ssh_connect(session_);
      if (rc == SSH_AGAIN) return;
      if (rc != SSH_OK) return Fail("SSH FAILED: " + Error(), toDte);
      Trace("ssh: key exchange done with ", Said(ssh_get_serverbanner(session_)), ": ",
            Said(ssh_get_kex_algo(session_)), ", ", Said(ssh_get_cipher_in(session_)), ", ",
            Said(ssh_get_hmac_in(session_)));
      return CheckHostKey(toDte);
    case Phase::kAuthNone:
      // This attempt comes first because ssh_userauth_list has nothing to report until "none" has
      // been tried. A board that needs no login accepts it outright.
      return AfterAuth(ssh_userauth_none(session_, nullptr), toDte);
    case Phase::kAuthKeys:
      return AfterAuth(ssh_userauth_publickey_auto(session_, nullptr, nullptr), toDte);
    case Phase::kAuthPassword:
      return AfterAuth(ssh_userauth_password(session_, nullptr, answer_.c_str()), toDte);
    case Phase::kAuthKbdint:
      rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
      // The board has sent questions. Any other result ends the exchange or asks for a retry, and
      // AfterAuth sorts those out.
      if (rc == SSH_AUTH_INFO) return KbdintPrompts(toDte);
      return AfterAuth(rc, toDte);
    case Phase::kChannel:
      // The channel is created once and kept, since opening it may take several passes through
      // this phase.
      if (!channel_ && !(channel_ = ssh_channel_new(session_)))
        return Fail("SSH FAILED: " + Error(), toDte);
      rc = ssh_channel_open_session(channel_);
      if (rc == SSH_AGAIN) return;
      if (rc != SSH_OK) return Fail("THE BOARD OPENED NO SESSION", toDte);
      phase_ = Phase::kPty;
      return;
    case Phase::kPty:
      rc = ssh_channel_request_pty_size(channel_, "ansi", kColumns, kRows);
      if (rc == SSH_AGAIN) return;
      // A refused request and a broken connection both come back as SSH_ERROR; the session status
      // tells them apart, and only the broken connection ends the call.
      if (rc == SSH_ERROR && ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR))
        return Fail("SSH FAILED: " + Error(), toDte);
      phase_ = Phase::kShell;  // a board without a pseudo-terminal may still talk
      return;
    case Phase::kShell:
      rc = ssh_channel_request_shell(channel_);
      if (rc == SSH_AGAIN) return;
      if (rc != SSH_OK) return Fail("THE BOARD OPENED NO SESSION", toDte);
      Trace("ssh: session open: a shell on a pseudo-terminal ansi ", kColumns, "x", kRows);
      phase_ = Phase::kOpen;
      return;
    default:
      return;
  }
}

// Runs straight after the key exchange and before any login attempt, so no user name or password
// goes out until the key is known or the user has accepted it.
void SshLink::CheckHostKey(std::string& toDte) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session_, &key) != SSH_OK)
    return Fail("SSH FAILED: NO HOST KEY", toDte);
  std::string seen = Fingerprint(key);
  ssh_key_free(key);
  switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
      Trace("ssh: host key ", seen, " is known");
      phase_ = Phase::kAuthNone;
      return;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    // A known_hosts file that does not exist is treated like one without this host: the user is
    // asked.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      Trace("ssh: host key ", seen, " is unknown: the user is asked");
      toDte += "HOST KEY " + seen + "\r\nTRUST THIS HOST (Y/N)? ";
      phase_ = Phase::kAskTrust;
      return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
      // Nothing goes to a host that may not be the one we know.
      Trace("ssh: host key ", seen, " is not the one stored in ", options_.knownHosts);
      toDte += "HOST KEY CHANGED\r\nNOW    " + seen + "\r\n";
      std::string name = KnownHostName(options_.host, options_.port);
      // Each line is parsed against this host's name. Lines for other hosts do not parse as a
      // match and are skipped, so only this host's stored keys are printed.
      for (const std::string& line : KnownHostLines(options_.knownHosts)) {
        ssh_knownhosts_entry* entry = nullptr;
        if (ssh_known_hosts_parse_line(name.c_str(), line.c_str(), &entry) == SSH_OK && entry &&
            entry->publickey)
          toDte += "STORED " + Fingerprint(entry->publickey) + "\r\n";
        ssh_knownhosts_entry_free(entry);
      }
      return Fail("", toDte);
    }
    default:
      return Fail("HOST KEYS UNREADABLE: " + options_.knownHosts, toDte);
  }
}

void SshLink::Trust(std::string& toDte) {
  char* line = nullptr;
  std::string error = "NO LINE FOR THE KEY";
  // AddKnownHost runs only when the export gave a line, so the initial error text stands for a
  // failed export.
  bool stored = ssh_session_export_known_hosts_entry(session_, &line) == SSH_OK && line &&
                AddKnownHost(options_.knownHosts, line, error);
  ssh_string_free_char(line);
  // The user has said yes: this call goes on even when the key cannot be kept.
  if (TraceOn())
    Trace("ssh: the user trusts the host key; ",
          stored ? "stored in " + options_.knownHosts : "not stored: " + error);
  if (!stored) toDte += "HOST KEY NOT STORED: " + error + "\r\n";
  phase_ = Phase::kAuthNone;
}

void SshLink::AfterAuth(int result, std::string& toDte) {
  // The answer must survive this return, because the same password call is made again with it.
  if (result == SSH_AUTH_AGAIN) return;
  bool password = phase_ == Phase::kAuthPassword || phase_ == Phase::kAuthKbdint;
  if (password) Forget();
  switch (result) {
    case SSH_AUTH_SUCCESS:
      Trace("ssh: login accepted");
      phase_ = Phase::kChannel;
      return;
    case SSH_AUTH_DENIED:
    case SSH_AUTH_PARTIAL:
      // A refused password ends the call with no second try. A partial success falls through,
      // because the board then wants a further method.
      if (password && result == SSH_AUTH_DENIED)
        return Fail("LOGIN REFUSED: PASSWORD NOT ACCEPTED", toDte);
      // The list is read afresh because a partial login can change what the board still accepts.
      methods_ = static_cast<unsigned>(ssh_userauth_list(session_, nullptr));
      if (TraceOn())
        Trace("ssh: ", result == SSH_AUTH_PARTIAL ? "partly logged in" : "a login is needed",
              "; the board takes ", MethodNames(methods_));
      return NextMethod(toDte);
    default:
      // A key that cannot be used (an agent that does not answer, say) leaves
      // the other ways in, as long as the connection stands.
      if (phase_ == Phase::kAuthKeys &&
          !(ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)))
        return NextMethod(toDte);
      return Fail("SSH FAILED: " + Error(), toDte);
  }
}

// Picks keys first, then a typed answer, each at most once per call. The tried flags keep a board
// that goes on offering the same method from causing a loop.
void SshLink::NextMethod(std::string& toDte) {
  if ((methods_ & SSH_AUTH_METHOD_PUBLICKEY) && !triedKeys_) {
    Trace("ssh: login with the user's keys");
    triedKeys_ = true;
    phase_ = Phase::kAuthKeys;
    return;
  }
  if ((methods_ & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE)) && !triedPassword_) {
    // One flag covers both typed methods. If the board offers both, the plain password method is
    // used.
    triedPassword_ = true;
    if (methods_ & SSH_AUTH_METHOD_PASSWORD) {
      Trace("ssh: login with a password, asked at PASSWORD:");
      answeringPassword_ = true;
      prompts_.push_back({"", true});
      return AskNextPrompt(toDte);
    }
    Trace("ssh: login by keyboard-interactive");
    answeringPassword_ = false;
    kbdintAnswers_ = 0;
    phase_ = Phase::kAuthKbdint;
    return;
  }
  Fail(triedKeys_ ? "LOGIN REFUSED: NO KEY OF YOURS IS TAKEN, NO PASSWORD ASKED"
                  : "LOGIN REFUSED: THE BOARD TAKES NO PASSWORD OR KEY",
       toDte);
}

// Turns one round from the board into queued prompts, after showing its name and instruction
// lines. The ninth round in a call is refused.
void SshLink::KbdintPrompts(std::string& toDte) {
  if (++kbdintRounds_ > kMostKbdintRounds) return Fail("LOGIN REFUSED: TOO MANY QUESTIONS", toDte);
  for (const char* text :
       {ssh_userauth_kbdint_getname(session_), ssh_userauth_kbdint_getinstruction(session_)}) {
    std::string shown = Shown(text);
    if (!shown.empty()) toDte += shown + "\r\n";
  }
  int count = ssh_userauth_kbdint_getnprompts(session_);
  kbdintAnswers_ = 0;
  int hidden = 0;
  for (int i = 0; i < count; ++i) {
    char echo = 0;
    const char* text = ssh_userauth_kbdint_getprompt(session_, static_cast<unsigned>(i), &echo);
    // The board's wording is kept only for echoed prompts; a hidden one gets the fixed PASSWORD:
    // line, and its characters show as '*'.
    prompts_.push_back({echo ? Shown(text) : "", !echo});
    hidden += echo ? 0 : 1;
  }
  Trace("ssh: keyboard-interactive round ", kbdintRounds_, ": ", count, " questions, ", hidden,
        " of them asked at PASSWORD:");
  // A round without questions (OpenSSH sends one at the end) is answered at once.
  if (prompts_.empty()) {
    // The phase stays kAuthKbdint, so without this flag Negotiate would take the round for a wait
    // and stop.
    again_ = true;
    return;
  }
  AskNextPrompt(toDte);
}

void SshLink::AskNextPrompt(std::string& toDte) {
  const Prompt& p = prompts_.front();
  // An echoed prompt is followed by a space: "Token:" is shown as "TOKEN: ". One with no printable
  // text shows nothing.
  toDte += p.secret ? "PASSWORD: " : p.text + (p.text.empty() ? "" : " ");
  answer_.clear();
  phase_ = Phase::kAskAnswer;
}

void SshLink::Answered(std::string& toDte) {
  toDte += "\r\n";
  prompts_.pop_front();
  if (answeringPassword_) {
    phase_ = Phase::kAuthPassword;  // the answer stays until libssh has sent it
    return;
  }
  // Answers are numbered in the order of the questions, so with two prompts the indexes are 0 and
  // 1. They go to the board together, when Step next calls ssh_userauth_kbdint.
  ssh_userauth_kbdint_setanswer(session_, kbdintAnswers_++, answer_.c_str());
  Wipe(answer_);
  if (!prompts_.empty()) return AskNextPrompt(toDte);
  phase_ = Phase::kAuthKbdint;
}

// Handles typed bytes one at a time and stops as soon as nothing is being asked; the rest of the
// data is dropped and not saved for a later question.
void SshLink::TakeKeys(const char* data, size_t size, uint64_t now, std::string& toDte) {
  for (size_t i = 0; i < size && Asking(); ++i) {
    char c = data[i];
    if (c == kXon || c == kXoff || c == '\0') continue;
    // The flag outlives the call, so a CR LF pair split between two deliveries still counts as one
    // Enter and does not touch the next question.
    if (swallowLf_ && c == '\n') {
      swallowLf_ = false;
      continue;
    }
    swallowLf_ = false;
    if (phase_ == Phase::kAskTrust) {
      bool yes = c == 'Y' || c == 'y';
      if (static_cast<unsigned char>(c) >= 32 && c != kDelete) toDte += c;
      toDte += "\r\n";
      swallowLf_ = c == '\r';
      if (!yes) return Fail("HOST NOT TRUSTED", toDte);
      Trust(toDte);
      // The deadline was not moved while the user was thinking and may be long past. Without a new
      // one, the next Negotiate could give up before the board had a chance to reply.
      WaitForServer(now);
      continue;
    }
    const Prompt& p = prompts_.front();
    if (c == '\r') {
      swallowLf_ = true;
      // Answered removes the front prompt, so the reference p must not be used after this call.
      Answered(toDte);
      WaitForServer(now);
    } else if (c == kEscape) {
      toDte += "\r\n";
      return Fail("LOGIN CANCELLED", toDte);
    } else if (c == kBackspace || c == kDelete) {
      if (!answer_.empty()) {
        // Zeroed before it is removed, because Wipe later covers only what is still in the string.
        answer_.back() = '\0';
        answer_.pop_back();
        toDte += "\b \b";
      }
    } else if (static_cast<unsigned char>(c) >= 32 && answer_.size() < kLongestAnswer) {
      answer_ += c;
      toDte += p.secret ? '*' : c;
    }
  }
}

void SshLink::Send(std::string& fromDte) {
  if (!Open()) return;
  // What libssh holds goes to the socket first (it does not wait for the
  // board's bytes to be read); one write at a time, so that the rest waits
  // here, where the modem's flow control sees it.
  if (WantsWrite()) ssh_blocking_flush(session_, 0);
  // While libssh still holds unsent bytes nothing more is handed over, so fromDte fills up and
  // shows the congestion.
  if (fromDte.empty() || WantsWrite()) return;
  uint32_t size = static_cast<uint32_t>(std::min<size_t>(fromDte.size(), kReadChunk));
  int n = ssh_channel_write(channel_, fromDte.data(), size);
  // The channel may take less than it was offered; only what it took is erased, and an error or a
  // zero leaves the data in place.
  if (n > 0) fromDte.erase(0, static_cast<size_t>(n));
}

bool SshLink::Receive(std::string& toDte, size_t room) {
  if (!Open()) return false;
  char buffer[kReadChunk];
  for (int stream : {0, 1}) {  // the board's output, then its errors
    while (room > 0) {
      uint32_t want = static_cast<uint32_t>(std::min<size_t>(room, sizeof buffer));
      int n = ssh_channel_read_nonblocking(channel_, buffer, want, stream);
      if (n == SSH_ERROR) return false;
      // Nothing is waiting on this stream, or it has ended; the checks after the loops decide
      // whether the channel is finished.
      if (n <= 0) break;
      toDte.append(buffer, static_cast<size_t>(n));
      room -= static_cast<size_t>(n);
    }
  }
  if (room == 0) return true;  // more may wait: not closed until it is read
  return !(ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_) ||
           ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR));
}

bool SshLink::WantsWrite() const {
  return session_ && (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING);
}
