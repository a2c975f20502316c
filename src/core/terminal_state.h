// The terminal's shared state: the settings, the mode flags and the few
// values that the commands, dialogs and the main loop pass between them.
// One instance for the whole run.
#pragma once
#include <cstdint>
#include <string>

struct TerminalState {
  // The five settings (zvt.cfg lines 1 to 5).
  std::string SpeedText;
  std::string PortText;
  std::string InitString;
  std::string ResetString;
  std::string UserName;
  int16_t PortNumber = 0;
  int32_t LineSpeed = 0;
  // Flags: on exactly when they equal 1.
  int16_t CaptureOn = 0;
  int16_t PrinterOn = 0;
  int16_t GrabOn = 0;
  int16_t PauseOn = 0;
  int16_t QuitRequested = 0;
  int16_t XoffSent = 0;
  // Runs of the status tick since the last key, byte, motion or click.
  int32_t IdleSeconds = 0;
  std::string EntryPassword;
  std::string StartDrive;
  std::string StartDirectory;
  std::string StatusText;
  // Mouse motion counts last read by the status tick.
  int16_t MotionVertical = 0;
  int16_t MotionHorizontal = 0;
};

extern TerminalState Terminal;

// Back to the state of a fresh start, the status tick detached and without
// a saver (the start-up and tests).
void ResetTerminalState();

// Flow control bytes, kept as one-character texts.
inline const std::string kXoff(1, '\x13');
inline const std::string kXon(1, '\x11');
