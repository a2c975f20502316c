// The settings dialogs: the first-run chain of choosers, the Modem Setup
// window, loading the configuration at start-up and the Setup command.
#pragma once
#include <cstdint>
#include <string>

// At start-up (skipCheck not 1) a missing zvt.cfg first runs the chain of
// choosers and the Modem Setup window without CANCEL. So does one that
// cannot be used (empty, unreadable, no plain file, a port other than 1 to
// 4, a speed the port does not take), after a window that says why; it is kept as zvt.cfg.bad until
// the new one is saved. Then the five values are read from the file; a file that cannot be read
// leaves them as they are, and values the file does not have become empty.
void LoadConfiguration(std::string& speed, std::string& port, std::string& init, std::string& reset,
                       int16_t skipCheck, std::string& name);
// The Modem Setup window; returns after SAVE or CANCEL (cancelAllowed 1
// shows CANCEL).
void ModemSetupWindow(std::string& speed, std::string& port, std::string& init, std::string& reset,
                      int16_t cancelAllowed, std::string& name);
// The chain: name, speed, port, modem string, reset string.
void ChooseModemSettings(std::string& speed, std::string& port, std::string& init,
                         std::string& reset, std::string& name);
void AskUserName(std::string& name);
// The Setup button: the Modem Setup window with CANCEL, then a changed
// speed or port applied to the serial port.
void SetupCommand(std::string& speed, std::string& port, std::string& init, std::string& reset,
                  std::string& name);
