// Kept apart: the X11 headers define names (None, Status, ...) that clash with the toolkit's.
#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace platform {

namespace {

// The X display and window behind an SDL window, or a null display on another video driver.
Display* X11DisplayOf(SDL_Window* window, Window* id = nullptr) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (id) *id = info.info.x11.window;
  return info.info.x11.display;
}

// Xlib hands its error handler nothing of ours, and its errors may arrive until the display
// closes, after the window and the application are gone: what the handler reads is kept for the
// process. The window watched, the one lost before it, and the handler that was there before.
std::atomic<unsigned long> gWatchedXWindow{0};
std::atomic<unsigned long> gLostXWindow{0};
XErrorHandler gPreviousXErrorHandler = nullptr;

// Once another client has destroyed the window, every request about it fails until the window
// is let go: those failures are expected. Any other error goes where it went before.
int OnXError(Display* display, XErrorEvent* error) {
  const bool aboutAWindow = error->error_code == BadWindow || error->error_code == BadDrawable;
  const unsigned long id = error->resourceid;
  if (aboutAWindow && id != 0 && (id == gWatchedXWindow || id == gLostXWindow)) {
    gLostXWindow = id;
    return 0;
  }
  return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

}  // namespace

int X11ConnectionFd(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  return display ? ConnectionNumber(display) : -1;
}

void WatchX11WindowLoss(SDL_Window* window) {
  Window id = 0;
  if (!X11DisplayOf(window, &id)) return;
  gWatchedXWindow = id;
  if (!gPreviousXErrorHandler) {
    XErrorHandler previous = XSetErrorHandler(OnXError);
    gPreviousXErrorHandler = previous == OnXError ? nullptr : previous;
  }
  // The X server's own events come through SDL's queue, so that the window's destruction is seen.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool X11WindowLost(const SDL_Event* e) {
  const unsigned long watched = gWatchedXWindow;
  if (watched == 0) return false;
  if (gLostXWindow == watched) return true;
  if (!e || e->type != SDL_SYSWMEVENT || !e->syswm.msg || e->syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e->syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify || x.xdestroywindow.window != watched) return false;
  gLostXWindow = watched;
  return true;
}

void DestroyWatchedWindow(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  const bool lost = gWatchedXWindow != 0 && gLostXWindow == gWatchedXWindow;
  SDL_DestroyWindow(window);
  // The errors about a lost window come back while this handler still takes them (SDL puts the
  // one it found back when it quits, and the display's last requests are answered then).
  if (display && lost) XSync(display, False);
  if (gWatchedXWindow == 0) return;
  gWatchedXWindow = 0;
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

}  // namespace platform
