// Internal: one dial of a directory entry, in its own window over the
// lower part of the directory.
#pragma once
#include <string>

#include "dialer/dialing_directory.h"

enum class DialOutcome {
  kConnected,  // the modem answered with a connect code
  kFailed,     // busy, error, no dial tone or no answer in 45 seconds
  kEscaped,    // Esc was waiting when the dial ended: DTR was dropped for a pause
};

// 3 x 8 ticks, about 1.5 seconds.
void DialPause();
// Resets the modem, dials the entry and waits for its answer. speedText and
// entryPassword take the entry's values before the modem is called.
DialOutcome DialEntry(const DirectoryEntry& entry, std::string& speedText,
                      std::string& entryPassword);
