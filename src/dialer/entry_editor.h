// CHANGE in the dialing directory: a window with the entry's name and four
// empty fields. What is typed into a field replaces that field of the
// entry; an empty field keeps the old value.
#pragma once
#include <cstdint>

// Runs the editor for the entry (1 to 30) until OK, writes the whole
// directory file, greys the entry's row and shows the list from its top.
// Answers the save's result code; the directory window is current again.
int16_t EditEntry(int entry);
