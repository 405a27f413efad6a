// Kept apart from the window's tests: the X11 headers define names that clash with the toolkit's.
#include <SDL.h>
#include <SDL_syswm.h>

// Puts into SDL's queue the X server's word that a key press reached the window (key code 0:
// the text an input method commits, which Xlib hands over as a key press without a key).
bool PushX11KeyPress(unsigned keycode) {
  SDL_SysWMmsg msg{};
  SDL_VERSION(&msg.version);
  msg.subsystem = SDL_SYSWM_X11;
  msg.msg.x11.event.xkey.type = KeyPress;
  msg.msg.x11.event.xkey.keycode = keycode;
  SDL_Event e{};
  e.type = SDL_SYSWMEVENT;
  e.syswm.msg = &msg;  // copied into the queue
  return SDL_PushEvent(&e) == 1;
}
