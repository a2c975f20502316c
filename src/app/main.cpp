// Clickdeck: a mouse-driven terminal for bulletin board systems. It takes
// no command-line arguments.
#include "app/startup.h"
#include "platform/platform.h"

int main() {
  PlatformStart();
  RunTerminal();
}
