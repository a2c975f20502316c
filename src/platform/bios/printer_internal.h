// Internal: starting the printer, and the lpt1 backends of the real platform.
#pragma once
#include <memory>
#include <string>

#include "platform/machine/host_interface.h"
#include "platform/settings.h"

// LPT1 is there unless the setting is "none"; its bytes go to the host's sink.
void PrinterStart(const Settings& settings);
void PrinterStop();

// file:PATH (appended; always ready) or pipe:COMMAND (bytes to a spawned
// command; a time-out once it has died); nullptr for any other setting.
std::unique_ptr<PrinterSink> OpenLptBackend(const std::string& setting);
