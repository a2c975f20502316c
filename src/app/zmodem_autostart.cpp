#include "app/zmodem_autostart.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "app/main_loop.h"
#include "core/terminal_state.h"
#include "emulation/ansi.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "platform/trace.h"
#include "serial/com.h"
#include "transfer/protocols.h"
#include "winkit/mouse.h"

namespace {
// ZPAD ZPAD ZDLE, then a hex header of type 00 (ZRQINIT); sz puts "rz" and
// CR in front of it, for a shell at the far end.
constexpr std::string_view kHeader =
    "**\x18"
    "B00";
constexpr std::string_view kWithCommand =
    "rz\r**\x18"
    "B00";
// Held bytes that are not followed by the rest of the header this long are
// text after all (a "**" of a board's screen).
constexpr uint32_t kHoldTicks = 3;
// After a transfer it started, a header only starts the next one once this
// long has passed (10 s), so that a board that sends them again and again
// leaves the user the time to hang up; one that comes sooner is dropped.
constexpr uint32_t kRestTicks = 182;

struct Watch {
  std::string held, shown;
  uint32_t heldSince = 0;
  bool resting = false;
  uint32_t restSince = 0;
};
Watch g;

// The longest end of the text that begins the header (or its command).
size_t HeaderStartAtEnd(const std::string& text) {
  for (size_t n = std::min(text.size(), kWithCommand.size() - 1); n > 0; --n) {
    std::string_view end = std::string_view(text).substr(text.size() - n);
    if (kHeader.substr(0, n) == end || kWithCommand.substr(0, n) == end) return n;
  }
  return 0;
}

const std::string& ShowHeld() {
  g.shown.swap(g.held);
  g.held.clear();
  return g.shown;
}

void StartDownload() {
  Trace("transfer: the board's ZMODEM header starts a download");
  // The rest of the header is the transfer program's business, not text.
  ComFlushReceive();
  MouseHide();
  ZmodemDownload(Terminal.PortText, Terminal.SpeedText);
  MouseShow();
}
}  // namespace

const std::string& WatchForZmodem(const std::string& received) {
  if (received.empty()) {
    if (g.held.empty() || TicksSince(g.heldSince) < kHoldTicks) return received;
    return ShowHeld();
  }
  // The common byte: nothing held and no header starting.
  if (g.held.empty() && received.size() == 1 && received[0] != kHeader[0] &&
      received[0] != kWithCommand[0])
    return received;
  g.held += received;
  if (!PlatformSettings().zmodemAutostart || ComCarrier() == 0) return ShowHeld();
  size_t at = g.held.find(kWithCommand);
  if (at == std::string::npos) at = g.held.find(kHeader);
  if (at != std::string::npos) {
    AnsiWriteString(g.held.substr(0, at), Terminal.CaptureOn, Terminal.PrinterOn);
    g.held.clear();
    g.shown.clear();
    if (g.resting && TicksSince(g.restSince) < kRestTicks) return g.shown;
    StartDownload();
    g.resting = true;
    g.restSince = BiosTickCount();
    return g.shown;
  }
  size_t keep = HeaderStartAtEnd(g.held);
  g.shown = g.held.substr(0, g.held.size() - keep);
  g.held.erase(0, g.held.size() - keep);
  g.heldSince = BiosTickCount();
  return g.shown;
}

void ResetZmodemWatch() {
  g = Watch{};
}
