// Runs a transfer program (sz or rz) on two pipes and relays its bytes
// to and from a telnet connection until the program ends.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "telnet_connection.h"

struct RelayLimits {
  long long maxBytesFromPeer = -1;  // -1: no limit
  long long maxBytesToPeer = -1;
  int idleSeconds = 120;  // nothing crossed either way this long: give up
};

enum class RelayEnd {
  kProgramEnded,  // see exitStatus
  kPeerGone,      // the connection dropped; the program was stopped
  kTooMuch,       // more than allowed crossed; the program was stopped
  kIdle,          // nothing moved for too long; the program was stopped
  kNoProgram,     // the program could not be started
};

struct RelayResult {
  RelayEnd end = RelayEnd::kNoProgram;
  int exitStatus = -1;  // the program's exit code when it ended by itself
  long long bytesFromPeer = 0, bytesToPeer = 0;
};

// The program is found on PATH and started with exactly these arguments in
// the given directory, standard input and output on the relay, standard
// error on /dev/null. No shell is involved.
RelayResult RunRelayed(TelnetConnection& link, const std::vector<std::string>& argv,
                       const std::string& directory, const RelayLimits& limits);

// Called with the pid of each program while it runs and with -pid when it is
// gone, so that a process shutting down can stop them.
void SetChildWatcher(void (*watcher)(pid_t pidOrMinusPid));
