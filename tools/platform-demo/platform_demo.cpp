// A small program on the platform services alone, for trying the user's
// terminal by hand and for the end-to-end tests.
//
//   platform-demo [input]        shows and logs every key and mouse state
//   platform-demo chart [blink]  every character in every colour pair
//
// Input mode keys: q ends, A aborts, S raises SIGSEGV, c clears the screen,
// p logs the press counters, x runs $PLATFORM_DEMO_EXEC as a program.
// Chart mode keys: space shows the next page, q ends.
// With $PLATFORM_DEMO_LOG set, what arrives is written there line by line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/platform.h"
#include "platform/programs.h"
#include "platform/textprint.h"
#include "platform/video.h"

namespace {
constexpr int kColumns = 80, kRows = 50;
constexpr int kChartCells = (kRows - 1) * kColumns;
constexpr int kChartPages = (65536 + kChartCells - 1) / kChartCells;

FILE* g_log = nullptr;

void Log(const std::string& line) {
  if (!g_log) return;
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

void PutText(int row, int column, const std::string& text, uint8_t attr = 0x07) {
  uint8_t* cell = VideoMemory() + (row * kColumns + column) * 2;
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
    cell[2 * i] = static_cast<uint8_t>(text[i]);
    cell[2 * i + 1] = attr;
  }
}

void ClearRow(int row) {
  PutText(row, 0, std::string(kColumns, ' '));
}

std::string Hex(const std::string& key) {
  std::string text;
  char byte[4];
  for (unsigned char c : key) {
    std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", c);
    text += byte;
  }
  return text;
}

Registers Mouse(uint16_t function, uint16_t bx = 0) {
  Registers r;
  r.ax = function;
  r.bx = bx;
  MouseInterrupt(r);
  return r;
}

void DrawChartPage(int page) {
  for (int i = 0; i < kChartCells; ++i) {
    int code = page * kChartCells + i;
    uint8_t* cell = VideoMemory() + (kColumns + i) * 2;
    cell[0] = code < 65536 ? static_cast<uint8_t>(code & 0xFF) : ' ';
    cell[1] = code < 65536 ? static_cast<uint8_t>(code >> 8) : 0x07;
  }
  ClearRow(0);
  PutText(0, 0, "chart page " + std::to_string(page + 1) + " of " + std::to_string(kChartPages));
  Log("page " + std::to_string(page + 1));
}

[[noreturn]] void RunChart(bool blink) {
  VideoSetBlink(blink);
  VideoSetCursorShape(0x20, 0);
  int page = 0;
  DrawChartPage(page);
  for (;;) {
    std::string key = InKey();
    if (key == "q") PlatformEnd(0);
    if (key == " ") DrawChartPage(page = (page + 1) % kChartPages);
  }
}

void ShowHelp() {
  PutText(0, 0, "Clickdeck platform demo", 0x1F);
  PutText(5, 0, "q end   A abort   S segfault   c clear   p press counts   x run program");
}

void LogPresses() {
  static const char* kNames[] = {"left", "right", "middle"};
  std::string line = "press";
  for (uint16_t b = 0; b < 3; ++b) {
    Registers r = Mouse(5, b);
    line += std::string(" ") + kNames[b] + "=" + std::to_string(r.bx) + "@" +
            std::to_string(r.cx / 8) + "," + std::to_string(r.dx / 8);
  }
  Log(line);
  PutText(4, 0, line);
}

void HandleCommand(const std::string& key) {
  if (key == "q") PlatformEnd(0);
  if (key == "A") std::abort();
  if (key == "S") std::raise(SIGSEGV);
  if (key == "c") VideoScrollUp(0, 0x07, 0, 0, kRows - 1, kColumns - 1);
  if (key == "p") LogPresses();
  if (key == "x") {
    const char* line = std::getenv("PLATFORM_DEMO_EXEC");
    int status = DosExec(line ? line : "");
    Log("exec " + std::to_string(status));
  }
}

[[noreturn]] void RunInput() {
  VideoSetBlink(false);
  Registers reset = Mouse(0);
  bool mouse = reset.ax == 0xFFFF;
  if (mouse) Mouse(1);
  ShowHelp();
  TextLocate(8, 1);
  uint16_t lastButtons = 0xFFFF, lastX = 0xFFFF, lastY = 0xFFFF;
  // The pointer's first state is logged before "ready", so that every line
  // after it answers something the user did.
  auto logMouseChange = [&] {
    Registers r = Mouse(3);
    if (r.bx == lastButtons && r.cx == lastX && r.dx == lastY) return;
    lastButtons = r.bx;
    lastX = r.cx;
    lastY = r.dx;
    std::string text = "mouse col=" + std::to_string(r.cx / 8) +
                       " row=" + std::to_string(r.dx / 8) + " buttons=" + std::to_string(r.bx);
    Log(text);
    ClearRow(3);
    PutText(3, 0, text);
  };
  if (mouse) logMouseChange();
  Log(std::string("ready mouse=") + (mouse ? "1" : "0"));
  int history = 0;
  for (;;) {
    if (KeyAvailable()) {
      std::string key = InKey();
      std::string text = "key " + Hex(key);
      Log(text);
      ClearRow(2);
      PutText(2, 0, text);
      PutText(10 + history, 0, text + "   ");
      history = (history + 1) % 30;
      HandleCommand(key);
    }
    if (mouse) logMouseChange();
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "input";
  if (mode != "input" && mode != "chart") {
    std::fprintf(stderr, "usage: platform-demo [input | chart [blink]]\n");
    return 2;
  }
  if (const char* path = std::getenv("PLATFORM_DEMO_LOG")) g_log = std::fopen(path, "w");
  PlatformStart();
  VideoLoad8x8Font();
  if (mode == "chart") RunChart(argc > 2 && std::strcmp(argv[2], "blink") == 0);
  RunInput();
}
