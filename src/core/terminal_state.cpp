/*
 * Owns the shared state and resets it along with the status line.
 */
#include "core/terminal_state.h"

#include "core/status_line.h"

TerminalState Terminal;

void ResetTerminalState() {
  Terminal = TerminalState{};
  ResetStatusLine();
}
