// Internal: the screen dump (F12 in either host): the displayed screen as
// the VGA shows it, saved as CDnnnn.PNG in the working directory, and a
// line over the top row for a few seconds that says where it went.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console/screen_image.h"

// The key that saves the screen (the terminal's own keys leave it free).
bool IsScreenDumpKey(const std::string& key);

// Writes pixels of VGA colour numbers as an indexed PNG (a new file, never
// over one that is there); false with a message when it cannot be written.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string& error);
// Saves the screen under the first free name CD0000.PNG ... CD9999.PNG in
// `directory` (never over a file that is there); the path it went to.
bool SaveScreenDump(const std::string& directory, std::string& path, std::string& error);
// Saves the screen in the working directory and shows where it went.
void ScreenDumpAndTell();

// The notice over the top row while it lasts (nowMicros: the platform clock).
void ApplyNotice(ScreenImage& image, uint64_t nowMicros);
// Milliseconds until the notice goes (the picture changes then); -1 none.
int NoticeMillisLeft(uint64_t nowMicros);
