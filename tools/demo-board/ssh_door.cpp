/*
 * Serves one SSH caller by joining its shell channel to a board session that runs on its own
 * thread behind a socket pair. OpenSshDoor must have succeeded first, since AcceptSshCaller needs
 * the bind it prepares, and RunSshCaller then carries the call to its end. The libssh callbacks
 * run while RunSshCaller polls and mostly just set flags in the shared Call, which its two loops
 * test. The caller's bytes pass from FromCaller through a holding string into the socket pair, and
 * the board's come back through FromBoard.
 */
#include "ssh_door.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kLoginTime = std::chrono::seconds(60);  // to log in and ask for a shell
constexpr int kTriesAllowed = 3;
constexpr int kTimeoutSeconds = 120;  // a write that waits longer gives the caller up
constexpr size_t kHeldForBoard = 65536;

// One caller, shared with libssh's callbacks.
struct Call {
  const SshDoor* door = nullptr;
  ssh_session session = nullptr;
  ssh_channel channel = nullptr;
  ssh_channel_callbacks_struct channelCallbacks{};
  int tries = 0;
  bool shell = false, gone = false, boardEnded = false;
  int board = -1;       // our end of the board's line
  std::string toBoard;  // what the caller sent that the board has not taken yet
};

// Whichever way it came; the last wrong one allowed ends the call.
bool RightPassword(Call& c, const char* password) {
  if (password && c.door->password == password) return true;
  // Both login methods share this count, and a null password counts too. With 3 allowed, the first
  // two wrong ones are only refused and the third also sets gone, which ends the login loop.
  if (++c.tries >= kTriesAllowed) c.gone = true;
  return false;
}

int CheckPassword(ssh_session, const char*, const char* password, void* user) {
  return RightPassword(*static_cast<Call*>(user), password) ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
}

// What the callbacks leave: keyboard-interactive logins. Anything else (1)
// gets libssh's refusal.
int OnMessage(ssh_session session, ssh_message message, void* user) {
  Call& c = *static_cast<Call*>(user);
  if (!c.door->offerKeyboardInteractive || ssh_message_type(message) != SSH_REQUEST_AUTH ||
      ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE)
    return 1;
  // The login takes two messages: the first carries no answer and gets the prompt, with echo 0 so
  // the typing stays hidden; the second brings the answer.
  if (!ssh_message_auth_kbdint_is_response(message)) {
    const char* prompts[] = {"Password: "};
    char echo[] = {0};
    ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo);
    return 0;
  }
  // One prompt was sent, so exactly one answer is taken; any other number becomes null and costs a
  // try.
  const char* answer = ssh_userauth_kbdint_getnanswers(session) == 1
                           ? ssh_userauth_kbdint_getanswer(session, 0)
                           : nullptr;
  if (!RightPassword(c, answer)) return 1;
  ssh_message_auth_reply_success(message, 0);
  return 0;
}

int AcceptPty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) {
  return 0;
}

// Only the flag is set here; it ends the login loop, and RunSshCaller then starts the board's
// thread.
int StartShell(ssh_session, ssh_channel, void* user) {
  static_cast<Call*>(user)->shell = true;
  return 0;
}

// Never blocks, as the same thread also serves the SSH side. If 1000 bytes are held and the socket
// takes 600, the other 400 stay in order for the next try.
void FlushToBoard(Call& c) {
  while (c.board >= 0 && !c.toBoard.empty()) {
    ssize_t n = send(c.board, c.toBoard.data(), c.toBoard.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return;
    c.toBoard.erase(0, size_t(n));
  }
}

// The caller's bytes: held for the board up to a limit; beyond it libssh
// keeps them, and the caller's window stays shut.
int FromCaller(ssh_session, ssh_channel, void* data, uint32_t size, int, void* user) {
  Call& c = *static_cast<Call*>(user);
  if (c.board < 0) return int(size);  // nothing is read before the shell
  // Tested before the append, so the limit is soft: with 65535 bytes held, the next block is still
  // taken whole.
  if (c.toBoard.size() >= kHeldForBoard) return 0;
  c.toBoard.append(static_cast<const char*>(data), size);
  FlushToBoard(c);
  return int(size);
}

// Serves for end-of-file as well as close, so a caller that only ends its input is also treated as
// gone.
void CallerGone(ssh_session, ssh_channel, void* user) {
  static_cast<Call*>(user)->gone = true;
}

ssh_channel OpenSession(ssh_session session, void* user) {
  Call& c = *static_cast<Call*>(user);
  if (c.channel) return nullptr;  // one session a caller
  c.channel = ssh_channel_new(session);
  if (!c.channel) return nullptr;
  // libssh keeps a pointer to this struct rather than a copy, so it lives in Call and lasts as
  // long as the channel.
  ssh_channel_callbacks_struct& cb = c.channelCallbacks;
  cb.userdata = &c;
  cb.channel_data_function = FromCaller;
  cb.channel_eof_function = CallerGone;
  cb.channel_close_function = CallerGone;
  cb.channel_pty_request_function = AcceptPty;
  cb.channel_shell_request_function = StartShell;
  ssh_callbacks_init(&cb);
  ssh_set_channel_callbacks(c.channel, &cb);
  return c.channel;
}

// The board's bytes, for the caller.
int FromBoard(socket_t fd, int, void* user) {
  Call& c = *static_cast<Call*>(user);
  char buffer[16384];
  ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    if (ssh_channel_write(c.channel, buffer, uint32_t(n)) == SSH_ERROR) c.gone = true;
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    // Zero means the session closed its end; EAGAIN and EINTR only mean nothing could be read this
    // time.
    c.boardEnded = true;
  }
  return 0;
}

bool MakeHostKey(const std::string& keyFile, std::string& error) {
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
    error = "cannot make an SSH host key";
    return false;
  }
  // Written beside the real name and renamed at the end, so a failed export never leaves a partial
  // file under keyFile.
  std::string fresh = keyFile + ".new";
  mode_t before = umask(077);  // the private key is its owner's alone
  int rc = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, fresh.c_str());
  // The mask belongs to the whole process, so the old one returns right after the export, whether
  // or not that worked.
  umask(before);
  ssh_key_free(key);
  if (rc != SSH_OK || chmod(fresh.c_str(), 0600) != 0 ||
      std::rename(fresh.c_str(), keyFile.c_str()) != 0) {
    unlink(fresh.c_str());
    error = "cannot write the SSH host key " + keyFile;
    return false;
  }
  return true;
}
}  // namespace

// A key is made only when the file is not found; one that exists but cannot be read is reported,
// not replaced, so callers keep seeing the same host key.
bool OpenSshDoor(const std::string& keyFile, SshDoor& door, std::string& error) {
  if (access(keyFile.c_str(), F_OK) != 0 && !MakeHostKey(keyFile, error)) return false;
  ssh_key key = nullptr;
  char* base64 = nullptr;
  if (ssh_pki_import_privkey_file(keyFile.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK ||
      ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
    ssh_key_free(key);
    error = "cannot read the SSH host key " + keyFile;
    return false;
  }
  door.publicKey = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + base64;
  ssh_string_free_char(base64);
  door.bind = ssh_bind_new();
  // Once set, the key belongs to the bind, so it is freed here only on failure.
  if (!door.bind || ssh_bind_options_set(door.bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    ssh_key_free(key);
    error = "cannot set up the SSH door";
    return false;
  }
  return true;
}

// Takes over the socket. The session returned has had no key exchange yet and must end in
// RunSshCaller or DropSshCaller.
ssh_session AcceptSshCaller(int socket, const SshDoor& door) {
  ssh_session session = ssh_new();
  if (session && ssh_bind_accept_fd(door.bind, session, socket) == SSH_OK) {
    long timeout = kTimeoutSeconds;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    return session;
  }
  if (session) ssh_free(session);
  close(socket);
  return nullptr;
}

void DropSshCaller(ssh_session session) {
  ssh_disconnect(session);
  ssh_free(session);
}

// Blocks until the call is over and frees the session itself, so the caller must not drop it
// afterwards.
void RunSshCaller(ssh_session session, int node, const BoardConfig& config, const SshDoor& door) {
  Call c;
  c.door = &door;
  c.session = session;
  ssh_server_callbacks_struct callbacks{};
  callbacks.userdata = &c;
  if (door.offerPassword) callbacks.auth_password_function = CheckPassword;
  callbacks.channel_open_request_session_function = OpenSession;
  ssh_callbacks_init(&callbacks);
  ssh_set_server_callbacks(session, &callbacks);
  ssh_set_message_callback(session, OnMessage, &c);
  ssh_set_auth_methods(session,
                       (door.offerPassword ? SSH_AUTH_METHOD_PASSWORD : 0) |
                           (door.offerKeyboardInteractive ? SSH_AUTH_METHOD_INTERACTIVE : 0));

  ssh_event event = ssh_event_new();
  if (event && ssh_handle_key_exchange(session) == SSH_OK &&
      ssh_event_add_session(event, session) == SSH_OK) {
    auto deadline = Clock::now() + kLoginTime;
    // Each poll lasts at most about 100 ms, so the deadline is checked even when the caller sends
    // nothing. The time starts after the key exchange.
    while (!c.shell && !c.gone && Clock::now() < deadline)
      if (ssh_event_dopoll(event, 100) == SSH_ERROR) c.gone = true;
  }
  int line[2] = {-1, -1};
  if (c.shell && !c.gone && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) == 0) {
    Log("ssh caller on node " + std::to_string(node));
    c.board = line[0];
    // RunSession closes its own end of the pair. The references captured stay valid because the
    // thread is joined before this function returns.
    std::thread board([&, theirs = line[1]] { RunSession(theirs, node, config, true); });
    ssh_event_add_fd(event, c.board, POLLIN, FromBoard, &c);
    while (!c.gone && !c.boardEnded) {
      // The event watches the board's socket only for input, so room for held bytes wakes nobody;
      // the shorter wait of 10 ms retries them soon.
      if (ssh_event_dopoll(event, c.toBoard.empty() ? 100 : 10) == SSH_ERROR) break;
      FlushToBoard(c);
    }
    ssh_event_remove_fd(event, c.board);
    // Must come before the join: a session waiting for a key would otherwise hold the join up
    // until its idle limit.
    shutdown(c.board, SHUT_RDWR);  // the board's session sees its caller go
    board.join();
    close(c.board);
  }
  // Null when the caller never opened a session, for example after failed logins.
  if (c.channel) {
    ssh_channel_send_eof(c.channel);
    ssh_channel_close(c.channel);
    ssh_channel_free(c.channel);
  }
  if (event) {
    // The session leaves the event before it is freed below, so the event never holds a freed
    // session.
    ssh_event_remove_session(event, session);
    ssh_event_free(event);
  }
  DropSshCaller(session);
}
