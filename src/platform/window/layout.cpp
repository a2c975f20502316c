/*
 * Both functions divide the space by the size of the picture at scale 1 and take the smaller whole
 * quotient, so the picture fits both ways; the scale does not drop below 1, even where the space
 * is too small.
 */
#include "platform/window/layout.h"

#include <algorithm>

namespace {
constexpr int kPictureWidth = 640, kPictureHeight = 400, kHeight43 = 480;
constexpr int kDecorations = 48;  // title bar and frame, roughly

int HeightPerScale(bool aspect43) {
  return aspect43 ? kHeight43 : kPictureHeight;
}
}  // namespace

WindowLayout LayoutFor(int windowWidth, int windowHeight, bool aspect43) {
  WindowLayout l;
  int perScale = HeightPerScale(aspect43);
  // A 1920x1080 window without the 4:3 aspect gives min(3, 2) = 2: a 1280x800 picture at 320,140.
  l.scale = std::max(1, std::min(windowWidth / kPictureWidth, windowHeight / perScale));
  l.width = kPictureWidth * l.scale;
  l.height = perScale * l.scale;
  // A window smaller than the picture pins it to the top left corner instead of a negative offset.
  l.x = std::max(0, (windowWidth - l.width) / 2);
  l.y = std::max(0, (windowHeight - l.height) / 2);
  return l;
}

void StartSize(int desktopWidth, int desktopHeight, bool aspect43, int& width, int& height) {
  int perScale = HeightPerScale(aspect43);
  // A 1920x1080 desktop with the 4:3 aspect: min(3, 1032 / 480 = 2) gives 1280x960.
  int scale = std::max(
      1, std::min(desktopWidth / kPictureWidth, (desktopHeight - kDecorations) / perScale));
  width = kPictureWidth * scale;
  height = perScale * scale;
}
