// The pointer of an X server as the window's own connection sees it: moved, its left button
// pressed and let go over the window, the window hidden and shown again as a window manager
// iconifies and restores it, the keyboard's focus given to it or taken away, and whether it tells
// the desktop it takes things dropped on it. (Apart from the
// tests: Xlib's macros clash with GoogleTest's names.)
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {
// x11_connection.cpp
XEvent X11LeftButtonEvent(Display* display, Window window, bool press, int x, int y);
}  // namespace platform

namespace testing_support {

namespace {

bool XWindowOf(Uint32 sdlWindowId, Display** display, Window* window) {
  SDL_Window* w = SDL_GetWindowFromID(sdlWindowId);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *window = info.info.x11.window;
  return true;
}

}  // namespace

// Moves the pointer to (x, y) in the window's pixels and presses or lets go its left button
// there. False when the window is not on an X server.
bool XLeftButton(Uint32 sdlWindowId, bool press, int x, int y) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(sdlWindowId, &d, &w)) return false;
  XWarpPointer(d, 0, w, 0, 0, 0, 0, x, y);
  XEvent e = platform::X11LeftButtonEvent(d, w, press, x, y);
  XSendEvent(d, w, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
  XFlush(d);
  return true;
}

// Hides the window (unmapped, as an iconified one is) or shows it again.
bool XShowWindow(Uint32 sdlWindowId, bool shown) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(sdlWindowId, &d, &w)) return false;
  if (shown)
    XMapWindow(d, w);
  else
    XUnmapWindow(d, w);
  XFlush(d);
  return true;
}

// Gives the window the keyboard's focus, or gives it to the screen's root (another window).
bool XFocusWindow(Uint32 sdlWindowId, bool focused) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(sdlWindowId, &d, &w)) return false;
  XSetInputFocus(d, focused ? w : DefaultRootWindow(d), RevertToParent, CurrentTime);
  XFlush(d);
  return true;
}

// Whether the window says it takes what is dragged over and dropped on it (the drag-and-drop
// protocol's property on the window): what a file manager asks before offering a drop.
bool XTakesDrops(Uint32 sdlWindowId) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(sdlWindowId, &d, &w)) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(d, w, XInternAtom(d, "XdndAware", False), 0, 1, False,
                                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return got == Success && type != None;
}

}  // namespace testing_support
