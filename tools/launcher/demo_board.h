// The demo board as a child process, for as long as the terminal runs.
#pragma once
#include <sys/types.h>

#include <string>

struct DemoBoard {
  pid_t pid = -1;
  int port = 0;         // telnet
  int sshPort = 0;      // SSH
  std::string hostKey;  // its SSH host key as it said it, "ssh-ed25519 AAAA..."
};

// Starts the board on free ports of 127.0.0.1 (telnet and SSH) with its
// uploads in dir/demo-board/uploads, its SSH host key in
// dir/demo-board/ssh_host_ed25519_key (made at its first start) and its log
// in dir/demo-board/board.log, and waits until it listens and has said its
// host key. It ends with the launcher even when that is killed.
bool StartDemoBoard(const std::string& program, const std::string& dir, DemoBoard& board,
                    std::string& error);
void StopDemoBoard(DemoBoard& board);

// The comment that marks the board's line in a known_hosts file.
constexpr const char* kDemoHostMark = "clickdeck-demo-board";
// The board's host key for its SSH port in the known_hosts file the modem
// reads, in place of the line an earlier start left there, so that its SSH
// calls ask nothing: the launcher made and started it on 127.0.0.1, and
// vouches for it. The user's own lines stay. False when the file cannot be
// read or written.
bool VouchForDemoBoard(const DemoBoard& board, const std::string& knownHosts);
