// The kit's end for misuse that only a programming error can cause: the bell,
// then the caller prints its message, then the program ends with the user's
// terminal restored.
#pragma once

// The bell as DOS sounds character 7: the BIOS beep tone.
void KitBell();
// Waits for a key (for the messages that ask for one).
void KitWaitKey();
[[noreturn]] void KitEnd();
