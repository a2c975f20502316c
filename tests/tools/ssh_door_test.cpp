// The demo board's SSH door as a libssh client meets it: the host key it
// says on standard output is the one it shows callers and stays across
// starts; the login methods --ssh-auth offers, each taking the password
// (keyboard-interactive with its one question); the third wrong password
// ends the call.
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <chrono>

#include "tool_fixtures.h"

namespace {
constexpr const char* kPassword = "demo";

// A caller on the door, connected (key exchange done) when it could be.
class SshCaller {
 public:
  explicit SshCaller(int port) : session_(ssh_new()) {
    long timeout = 20;
    // Keeps libssh from reading the user's and the system's ssh configuration, which could change
    // the outcome.
    bool no = false;
    ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session_, SSH_OPTIONS_USER, "guest");
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
    connected_ = ssh_connect(session_) == SSH_OK;
  }
  ~SshCaller() {
    // The channel belongs to the session, so it goes before the session is closed and freed.
    if (channel_) ssh_channel_free(channel_);
    ssh_disconnect(session_);
    ssh_free(session_);
  }
  bool connected() const { return connected_; }
  bool StillConnected() const { return ssh_is_connected(session_) != 0; }

  // The host key the door showed, as "type base64".
  std::string HostKey() const {
    ssh_key key = nullptr;
    char* base64 = nullptr;
    std::string text;
    // Both pointers start as null, so the two frees below can run whichever of the calls failed,
    // and the text then stays empty.
    if (ssh_get_server_publickey(session_, &key) == SSH_OK &&
        ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK)
      text = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64;
    ssh_string_free_char(base64);
    ssh_key_free(key);
    return text;
  }
  // The methods offered after a login without any.
  int Offered() {
    // libssh knows the list only after the server has refused a login, and the "none" request is
    // what brings that refusal.
    EXPECT_EQ(ssh_userauth_none(session_, nullptr), SSH_AUTH_DENIED);
    // The mask leaves only the two methods the tests compare.
    return ssh_userauth_list(session_, nullptr) &
           (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
  }
  int Password(const std::string& password) {
    return ssh_userauth_password(session_, nullptr, password.c_str());
  }
  // Keyboard-interactive, answering every question with answer; notes the
  // questions asked ("text/echo" each).
  int Kbdint(const std::string& answer) {
    // The first call opens the exchange. SSH_AUTH_INFO means the server has questions waiting: the
    // answers are set, and the next call sends them and brings either the verdict or more
    // questions. Four rounds at most, so a server that keeps asking cannot hold the test.
    int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
    for (int rounds = 0; rc == SSH_AUTH_INFO && rounds < 4; ++rounds) {
      int count = ssh_userauth_kbdint_getnprompts(session_);
      for (int i = 0; i < count; ++i) {
        char echo = 0;
        // The text adds up over all calls on this caller, so two logins with one question each
        // leave two entries.
        questions += ssh_userauth_kbdint_getprompt(session_, unsigned(i), &echo);
        questions += echo ? "/echo;" : "/hidden;";
        ssh_userauth_kbdint_setanswer(session_, unsigned(i), answer.c_str());
      }
      rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
    }
    return rc;
  }
  int LogIn(int method, const std::string& password) {
    return method == SSH_AUTH_METHOD_PASSWORD ? Password(password) : Kbdint(password);
  }
  // A shell on a pseudo-terminal, read until text comes (within 20 s).
  bool ShellShows(const std::string& text) {
    channel_ = ssh_channel_new(session_);
    // The order is fixed by the protocol: open the channel, ask for the terminal, then start the
    // shell. Any refusal ends the attempt.
    if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK ||
        ssh_channel_request_pty_size(channel_, "ansi", 80, 41) != SSH_OK ||
        ssh_channel_request_shell(channel_) != SSH_OK)
      return false;
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buffer[4096];
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      // Waits half a second at most, so the loop gets back to its deadline even when the board is
      // silent. Zero bytes only means another try.
      int n = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 500);
      if (n == SSH_ERROR) return false;
      if (n > 0) seen.append(buffer, size_t(n));
    }
    // Looks once more, since the loop also ends when the time is up.
    return seen.find(text) != std::string::npos;
  }

  std::string questions;

 private:
  ssh_session session_;
  ssh_channel channel_ = nullptr;
  bool connected_ = false;
};

class SshDoorTest : public ::testing::Test {
 protected:
  void StartBoard(const std::vector<std::string>& extra = {}) {
    // Port 0 lets the system choose a free port, which the board then reports. The key path stays
    // the same for the whole test, so a second start finds the file of the first.
    std::vector<std::string> options = {"--ssh-port", "0", "--ssh-key", keys / "host_key"};
    options.insert(options.end(), extra.begin(), extra.end());
    board = std::make_unique<BoardProcess>(options);
    // The message is built only on failure; Stop then ends the board and gives its log.
    ASSERT_GT(board->sshPort(), 0) << board->Stop();
  }
  TempDir keys;
  // Declared after keys, so the board is stopped before the folder with its host key is removed.
  std::unique_ptr<BoardProcess> board;
};

TEST_F(SshDoorTest, SaysTheHostKeyItShowsAndKeepsItAcrossStarts) {
  StartBoard();
  std::string said = board->sshKey();
  // Only the key type is checked here; the key itself is new for each test folder.
  EXPECT_EQ(said.rfind("ssh-ed25519 ", 0), 0u) << said;
  {
    SshCaller caller(board->sshPort());
    ASSERT_TRUE(caller.connected());
    EXPECT_EQ(caller.HostKey(), said);
  }
  // The first board has to be gone before the second start, so that the key can only come from the
  // file.
  board->Stop();
  StartBoard();
  EXPECT_EQ(board->sshKey(), said) << "the key file made at the first start is read again";
}

TEST_F(SshDoorTest, OffersTheMethodsAskedForAndEachTakesThePassword) {
  constexpr int kPasswordMethod = SSH_AUTH_METHOD_PASSWORD;
  constexpr int kKbdint = SSH_AUTH_METHOD_INTERACTIVE;
  struct Case {
    const char* auth;  // --ssh-auth ("": the default)
    int offered;
  };
  const Case cases[] = {
      {"", kPasswordMethod | kKbdint},
      {"password", kPasswordMethod},
      {"keyboard-interactive", kKbdint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.auth ? c.auth : "default");
    StartBoard(*c.auth ? std::vector<std::string>{"--ssh-auth", c.auth}
                       : std::vector<std::string>{});
    // Both methods are tried even when one is not offered, to see that the board refuses it and
    // does not merely leave it off its list.
    for (int method : {kPasswordMethod, kKbdint}) {
      SCOPED_TRACE(method == kKbdint ? "keyboard-interactive" : "password");
      SshCaller caller(board->sshPort());
      ASSERT_TRUE(caller.connected());
      EXPECT_EQ(caller.Offered(), c.offered);
      if (!(c.offered & method)) {
        // The right password is used on purpose: the refusal can then only be due to the method.
        EXPECT_EQ(caller.LogIn(method, kPassword), SSH_AUTH_DENIED) << "not offered, not taken";
        continue;
      }
      EXPECT_EQ(caller.LogIn(method, "wrong"), SSH_AUTH_DENIED);
      // The same call goes on after a wrong password, so one mistake must not end it or spoil the
      // next attempt.
      ASSERT_EQ(caller.LogIn(method, kPassword), SSH_AUTH_SUCCESS);
      if (method == kKbdint) {
        // One question from the wrong attempt and one from the right one, both with echo off.
        EXPECT_EQ(caller.questions, "Password: /hidden;Password: /hidden;");
      }
      // A login alone does not prove that the caller reaches the board, so its name has to come
      // through the shell.
      EXPECT_TRUE(caller.ShellShows("Clickdeck Demo BBS"));
    }
    board->Stop();
  }
}

TEST_F(SshDoorTest, TheThirdWrongPasswordEndsTheCall) {
  StartBoard();
  {
    // Two wrong ones, by either method, still leave the way in.
    SshCaller caller(board->sshPort());
    ASSERT_TRUE(caller.connected());
    EXPECT_EQ(caller.Password("wrong"), SSH_AUTH_DENIED);
    EXPECT_EQ(caller.Kbdint("wrong"), SSH_AUTH_DENIED);
    EXPECT_EQ(caller.Password(kPassword), SSH_AUTH_SUCCESS);
  }
  // A new call after two wrong passwords on the last one: the count starts afresh, and three more
  // are needed to be cut off.
  SshCaller caller(board->sshPort());
  ASSERT_TRUE(caller.connected());
  // The methods alternate to show that they share one count; counted apart, neither would reach
  // three.
  EXPECT_EQ(caller.Kbdint("wrong"), SSH_AUTH_DENIED);
  EXPECT_EQ(caller.Password("wrong"), SSH_AUTH_DENIED);
  EXPECT_EQ(caller.Kbdint("wrong"), SSH_AUTH_DENIED);
  // An error and not a denial: there is no longer a server to answer, even for the right password.
  EXPECT_EQ(caller.Password(kPassword), SSH_AUTH_ERROR) << "the board has hung up";
  EXPECT_FALSE(caller.StillConnected());
}
}  // namespace
