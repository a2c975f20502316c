// Internal: starting and stopping the platform's services.
#pragma once
#include <cstdint>
#include <string>

#include "platform/settings.h"

// The drive mapping and the current drive and directory, taken from the Linux
// directory startDirectory (the longest mapping that holds it).
void DiskStart(const Settings& settings, const std::string& startDirectory);
void DiskStop();  // closes every open file
void PrinterStart(const Settings& settings, bool headless);
void PrinterStop();
void SpeakerStart(const Settings& settings, bool headless);
void SpeakerStop();
// When the speaker's queue next changes (a tone ends), on the platform's
// clock; UINT64_MAX when nothing is queued.
uint64_t SpeakerNextEventMicros();
void ProgramsReset();
