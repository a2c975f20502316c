// The demo board as a child process, for as long as the terminal runs.
#pragma once
#include <sys/types.h>

#include <string>

struct DemoBoard {
  pid_t pid = -1;
  int port = 0;     // telnet
  int sshPort = 0;  // SSH
};

// Starts the board on free ports of 127.0.0.1 (telnet and SSH) with its
// uploads in dir/demo-board/uploads, its SSH host key in
// dir/demo-board/ssh_host_ed25519_key (made at its first start) and its log
// in dir/demo-board/board.log, and waits until it listens. It ends with the launcher even when that
// is killed.
bool StartDemoBoard(const std::string& program, const std::string& dir, DemoBoard& board,
                    std::string& error);
void StopDemoBoard(DemoBoard& board);
