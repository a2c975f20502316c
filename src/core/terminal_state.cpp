/*
 * Defines the shared state; a reset assigns a freshly defaulted object over it.
 */
#include "core/terminal_state.h"

TerminalState Terminal;

void ResetTerminalState() {
  Terminal = TerminalState{};
}
