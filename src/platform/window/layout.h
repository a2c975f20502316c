// Internal: where the 640x400 picture lies in the window: the largest whole
// scale that fits, centred on black; with the 4:3 aspect the picture is
// stretched to the monitor shape the PC had (480 lines per 640 columns).
#pragma once

struct WindowLayout {
  int scale = 1;
  int x = 0, y = 0, width = 640, height = 400;  // the picture in the window
};

WindowLayout LayoutFor(int windowWidth, int windowHeight, bool aspect43);
// The window size for the largest scale whose picture fits within the
// usable desktop (the frame's decorations given room).
void StartSize(int desktopWidth, int desktopHeight, bool aspect43, int& width, int& height);
