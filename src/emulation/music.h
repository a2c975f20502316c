// ANSI music: a music text (the notation of BASIC's PLAY without its
// variable forms) played on the PC speaker, in the foreground (PlayMusic
// returns when the notes have sounded) or the background (queued).
#pragma once
#include <string>

// Plays the text up to its first fault; the rest is dropped silently.
// Tempo, length, octave, articulation and mode carry over to the next text.
void PlayMusic(const std::string& text);
// The start values: tempo 120, length 4, octave 4, normal, foreground.
void MusicReset();

// Notes the background queue holds; PlayMusic waits while it is full.
constexpr int kMusicQueueNotes = 64;
