// The scroll-text stores: the kit's own copies of the lines of its scroll
// windows (InitWindows makes MaxTextWins stores of MaxScrollLines lines),
// stores and lines numbered from 1. Which window uses a store is
// Kit.TextOwner (windows.h).
#pragma once
#include <string>
#include <vector>

// The text of a line of a store (both from 1); "" outside the store.
const std::string& ScrollText(int store, int line);
// A line to write, of a store that exists and within its lines.
void SetStoreLine(int store, int line, const std::string& text);

// Part of InitWindows: that many stores, empty and free.
void InitScrollText(int stores, int linesPerStore);
// Empties the store's first lines and frees it (CloseWindow).
void FreeScrollText(int store, int lineCount);
