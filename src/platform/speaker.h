// The PC speaker: a queue of tones played one after another. Backends
// (setting speaker): audio (square waves on the default ALSA device), bell
// (the user's terminal bell for short tones, silence with the right timing
// for music), none, wav:PATH (records what was played), auto (audio when a
// device opens, else bell). The headless platform records the tones.
#pragma once
#include <cstdint>

// Queues a note of the frequency (Hz; 0 is silence) for the length. Returns
// at once; the note sounds after those queued before it. The bell backend
// keeps the timing of notes but sounds none.
void SpeakerTone(double frequency, double seconds);
// A signal tone (the terminal's bell): queued like a note; the bell backend
// rings the user's terminal bell for it.
void SpeakerBeep(double frequency, double seconds);
// Tones queued or sounding. A poll: music waits on it reaching 0 (foreground)
// or falling below its queue size (background).
int SpeakerPending();
// Drops every queued tone and stops the sound.
void SpeakerSilence();
