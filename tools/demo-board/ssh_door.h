// The board's SSH door: libssh's server on a listening port of its own.
// A caller logs in with any user name and the board's password (by the
// password method, or keyboard-interactive with the one question
// "Password: "), asks for a shell (with a pseudo-terminal or without), and
// meets the same session as a telnet caller, on a line without telnet. The
// third wrong password ends the call.
#pragma once
#include <string>

#include "session.h"

struct ssh_bind_struct;
struct ssh_session_struct;

struct SshDoor {
  std::string password;
  bool offerPassword = true, offerKeyboardInteractive = true;  // the login methods
  ssh_bind_struct* bind = nullptr;
  std::string publicKey;  // the host key, "ssh-ed25519 AAAA..."
};

// Reads the host key from keyFile, or makes a new ed25519 key there when
// there is none (readable by its owner only), for a door whose password and
// methods are set. False with the reason.
bool OpenSshDoor(const std::string& keyFile, SshDoor& door, std::string& error);

// The SSH session of a caller on the accepted socket (which it takes
// over), nullptr when there can be none. Run on one thread at a time.
ssh_session_struct* AcceptSshCaller(int socket, const SshDoor& door);
// Hangs up on a caller who was accepted but cannot be served.
void DropSshCaller(ssh_session_struct* session);
// Serves the caller as the node given, and frees the session; returns when
// the caller has gone.
void RunSshCaller(ssh_session_struct* session, int node, const BoardConfig& config,
                  const SshDoor& door);
