// Internal to the headless platform: its recorders and scripted peers.
#pragma once
#include <memory>
#include <string>

#include "platform/machine/host_interface.h"
#include "platform/serialport/serial_hardware.h"
#include "platform/settings.h"

// What the program prints, plays and runs, kept for the test.
void RecordersReset();
std::unique_ptr<PrinterSink> OpenRecordingPrinter();
// Records every tone; "wav:PATH" writes them to a WAV file in virtual time too.
std::unique_ptr<SoundSink> OpenRecordingSound(const std::string& setting);
int RecordExec(const std::string& commandLine);

// The COM backends: "script" is the test's peer on that port, anything else
// is made as on the real platform.
ComBackendMaker HeadlessComBackends(const Settings& settings);
void ForgetScriptPeers();  // the serial hardware has stopped
