// The kit's waits and keys: the tick delay, the keyboard flush and the key
// codes of the event loop.
#pragma once
#include <string>

// Waits for the next change of the BIOS tick counter, then ticks more.
void TickDelay(int ticks);
// The kit's keyboard flush: reads and drops waiting keys, pausing after
// every 14 so that a held-down key is drained until it is released.
void DrainKeyboard();
// The key code of a key as InKey gives it (0 for none): a character's code,
// or minus the scan code of an extended key.
int KeyCode(const std::string& key);
