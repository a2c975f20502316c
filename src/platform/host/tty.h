// Internal: the user's tty itself. Raw mode and the terminal modes Clickdeck
// sets, and the one restore that every way out takes: a normal end, a
// program run, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, a crash.
#pragma once
#include <cstddef>
#include <string>

class ScreenRenderer;

namespace tty {
constexpr int kInputFd = 0, kOutputFd = 1;

// Checks that standard input and output are a terminal and notes its modes.
bool Open(std::string& error);
// Raw mode (Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S are keys), the alternate screen,
// no autowrap, mouse reporting if UseMouse said so.
void UseMouse(bool on);
bool Take();
// For a program that runs inside the terminal's screen: the modes as found
// and mouse reporting off, but the alternate screen kept (cleared), so that
// what the program prints goes when the terminal ends. Take takes it back.
void Lend();
// Back as found. withText: the last screen's text is printed on the normal
// screen. Safe in a signal handler.
void GiveBack(bool withText);
bool Taken();
// The modes and the screen as found, whoever changed them (a program that
// was ended), without the last screen's text.
void PutBackAsFound();
// The size to put back when leaving (after asking for another).
void RestoreSizeOnExit(int rows, int columns);
// The screen whose text is printed on the way out.
void ShowTextOf(const ScreenRenderer* renderer);

// Writes before the terminal is taken (the size request).
void WriteUnchecked(const std::string& s);
// Writes everything while the terminal is taken (false: it is gone).
bool WriteAll(const char* data, size_t length);
inline bool WriteAll(const std::string& s) {
  return WriteAll(s.data(), s.size());
}

void InstallSignalHandlers();
void RemoveSignalHandlers();
// While a program runs, SIGINT and SIGQUIT from its keys are its own.
void SetProgramRunning(bool running);
// A SIGTERM, SIGHUP, SIGINT or SIGQUIT that asks Clickdeck to end (0: none).
int EndRequested();
// True once after a SIGWINCH, and after the process was stopped and went on.
bool TakeResized();
bool TakeRedraw();
}  // namespace tty
