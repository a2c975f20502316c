// The interpreter and the music player back to a fresh start.
#pragma once

// No hooks, no tune, the interpreter as AnsiInit leaves it (the start-up and
// tests).
void ResetEmulation();
