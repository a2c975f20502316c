// ANSI music: a music text (the notation of BASIC's PLAY without its
// variable forms) played on the PC speaker, in the foreground (a tune the
// caller waits for, with MusicPlaying) or the background (queued while the
// terminal goes on).
#pragma once
#include <cstdint>
#include <string>

// Queues the text's notes up to its first fault; the rest is dropped
// silently. Returns at once. Tempo, length, octave, articulation and mode
// carry over to the next text. A text that ends in the foreground starts a
// tune: MusicPlaying answers true until its notes have sounded, for at most
// kMusicForegroundMicros.
void PlayMusic(const std::string& text);
// A poll: moves notes that waited for room into the speaker's queue and
// answers whether a foreground tune still plays. A tune whose time is up is
// stopped here, the rest of it skipped.
bool MusicPlaying();
// Ends a foreground tune at once: the speaker falls silent and what was
// left of it is skipped (with background notes queued before it). Without
// a tune, background notes go on.
void MusicStop();
// The start values: tempo 120, length 4, octave 4, normal, foreground;
// nothing waiting, no tune.
void MusicReset();

// Notes the speaker's queue holds; more wait in the player until it drains.
constexpr int kMusicQueueNotes = 64;
// The longest a foreground tune holds the terminal.
constexpr uint64_t kMusicForegroundMicros = 10'000'000;
