// The two splash pictures, drawn at any size.
#pragma once
#include "canvas.h"

// The title: "CLICKDECK" over a sunset with a grid floor.
void DrawTitlePicture(Canvas& c);
// A caller's desk: a monitor showing a board's screen, a modem and a phone.
void DrawDeskPicture(Canvas& c);
