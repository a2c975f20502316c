// Internal: starting and stopping the platform's services.
#pragma once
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
void ProgramsReset();
