// The about window shown once at start-up; it closes by itself after about
// eight seconds and takes no input.
#pragma once

void ShowAboutWindow();
