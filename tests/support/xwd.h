// A window's pixels as xwd writes them (a TrueColor window of 24 or 32 bits
// a pixel), for tests and benchmarks that look at what a window shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace xwd {
// The pixels as 0xRRGGBB.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // Pixels lie row by row, so (2, 1) in a window 10 wide is element 12. The caller keeps x below
  // width and y below height; nothing checks them here.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Bytes 00 00 01 02 give 258. Each byte goes through uint8_t first, since a plain char of 0x80 or
// more could be negative and would set the higher bits too.
inline uint32_t Big32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
         uint32_t(uint8_t(d[at + 2])) << 8 | uint8_t(d[at + 3]);
}

// Every refusal comes before the first write to shot, so on false it keeps what it held.
inline bool Parse(const std::string& d, Shot& shot) {
  if (d.size() < 100) return false;
  uint32_t headerSize = Big32(d, 0), width = Big32(d, 16), height = Big32(d, 20);
  uint32_t byteOrder = Big32(d, 28), bitsPerPixel = Big32(d, 44), bytesPerLine = Big32(d, 48);
  uint32_t redMask = Big32(d, 56), greenMask = Big32(d, 60), blueMask = Big32(d, 64);
  uint32_t colours = Big32(d, 76);
  // The pixels start after the header and a colour map of 12 bytes an entry: a header of 107 bytes
  // and 256 colours put them at 107 + 3072 = 3179.
  size_t data = headerSize + static_cast<size_t>(colours) * 12;
  if ((bitsPerPixel != 32 && bitsPerPixel != 24) || redMask == 0 || greenMask == 0 ||
      blueMask == 0 || d.size() < data + static_cast<size_t>(bytesPerLine) * height)
    return false;
  // Mask 0xFF00 has its lowest bit at 8, so pixel 0x123456 gives 0x34. __builtin_ctz is undefined
  // for 0, which is why zero masks are refused above.
  auto channel = [](uint32_t pixel, uint32_t mask) {
    int shift = __builtin_ctz(mask);
    return ((pixel & mask) >> shift) & 0xFF;
  };
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(static_cast<size_t>(width) * height);
  int bytes = static_cast<int>(bitsPerPixel / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are bytesPerLine apart, not width * bytes, because a row may end in padding.
      size_t at = data + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * bytes;
      uint32_t p = 0;
      for (int i = 0; i < bytes; ++i) {
        uint32_t byte = uint8_t(d[at + i]);
        // With byteOrder 0 the first byte is the lowest: 33 22 11 00 becomes 0x00112233. Otherwise
        // the first byte is the highest.
        p |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
      }
      shot.pixels[static_cast<size_t>(y) * width + x] =
          channel(p, redMask) << 16 | channel(p, greenMask) << 8 | channel(p, blueMask);
    }
  }
  return true;
}
}  // namespace xwd
