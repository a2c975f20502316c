/*
 * Paints the icon's palette indices into a temporary 32-bit surface and gives that to the window;
 * if no surface can be made, the window's icon stays as it was.
 */
#include "platform/window/icon.h"

#include "platform/console/icon.h"
#include "platform/console/vga_palette.h"

void SetWindowIcon(SDL_Window* window) {
  constexpr int kScale = 1, kSide = kIconCells * 8 * kScale;
  std::vector<uint8_t> indices = IconPixels(kScale);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGB888);
  if (!icon) return;
  for (int y = 0; y < kSide; ++y) {
    // Rows are stepped by pitch, in bytes, because a surface row may be longer than its pixels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
    for (int x = 0; x < kSide; ++x) {
      const Rgb& c = kVgaPalette[indices[static_cast<size_t>(y) * kSide + x]];
      row[x] = SDL_MapRGB(icon->format, c.r, c.g, c.b);
    }
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
