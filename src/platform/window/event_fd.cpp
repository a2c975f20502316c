/*
 * Asks SDL for the window's native handle and, for an X11 window, gives the display connection's
 * descriptor or looks into its queue; with another driver the answers are -1 and false.
 */
#include "platform/window/event_fd.h"

#include <SDL2/SDL_syswm.h>

int EventDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL compares this version before it fills info, so it has to be set ahead of the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return XConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

bool EventsReadAlready(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return XEventsQueued(info.info.x11.display, QueuedAlready) > 0;
#endif
  (void)window;
  return false;
}
