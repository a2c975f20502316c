// Internal, for tests and benchmarks: the real platform (monotonic clock,
// the line thread, real COM backends) started without the user's terminal.
#pragma once
#include "platform/settings.h"

void PlatformStartUnattended(const Settings& settings);
void PlatformStopUnattended();
