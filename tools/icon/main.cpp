// Writes Clickdeck's icon (128x128, the window's icon drawn twice as large)
// as a PNG: clickdeck-icon PATH
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/icon.h"
#include "platform/console/screen_dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: clickdeck-icon PATH\n");
    return 2;
  }
  constexpr int kScale = 2, kSide = kIconCells * 8 * kScale;
  std::vector<uint8_t> pixels = IconPixels(kScale);
  std::string error;
  if (!WritePng(argv[1], pixels.data(), kSide, kSide, error)) {
    std::fprintf(stderr, "clickdeck-icon: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
