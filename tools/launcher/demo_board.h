// The demo board as a child process, for as long as the terminal runs.
#pragma once
#include <sys/types.h>

#include <string>

struct DemoBoard {
  pid_t pid = -1;
  int port = 0;
};

// Starts the board on a free port of 127.0.0.1 with its uploads in
// dir/demo-board/uploads and its log in dir/demo-board/board.log, and waits
// until it listens. It ends with the launcher even when that is killed.
bool StartDemoBoard(const std::string& program, const std::string& dir, DemoBoard& board,
                    std::string& error);
void StopDemoBoard(DemoBoard& board);
