// ZMODEM that starts itself: when a board begins a ZMODEM send (its ZRQINIT
// header, "**" ZDLE "B00") while the terminal is online and the setting
// zmodem.autostart is on, the download starts as DOWN, Zmodem and Ok start
// it. The bytes that may still be the header's are held back, so that none
// of it is drawn; held bytes that turn out to be text follow with the next
// byte, or after a few ticks without one.
#pragma once
#include <string>

// The received text to draw now: `received` itself, or held bytes with it,
// or nothing (a reference that lasts until the next call).
const std::string& WatchForZmodem(const std::string& received);
void ResetZmodemWatch();
