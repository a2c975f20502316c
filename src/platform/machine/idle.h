// Internal: how polling costs nothing. Every service that the terminal polls
// (keys, mouse, ticks, the time of day, UART status) reports here whether it
// found something. A run of polls that find nothing sleeps: the real platform
// in poll() until input, a serial event or the next tick is due; the headless
// platform moves its virtual clock on to the next scripted or serial event.
#pragma once
#include <cstdint>

// Brings input and due events in (cheap: the real platform reads the user's
// terminal at most every half millisecond). Polls call it before they look.
void PlatformService();
void PlatformPoll(bool foundSomething);
// For busy waits that have nothing of their own to poll.
void PlatformIdle();
// Thread-safe: something happened on another thread (serial byte, sound).
void PlatformWake();
// Called by the host terminal and the headless platform when input arrived.
void PlatformNoteActivity();
void IdleReset();

// The program's own thread as the serial thread sees it: a count that moves
// on with every poll, every STI and every sleep (thread-safe).
void NoteMainThreadProgress();
uint64_t MainThreadProgress();
