// Kept apart: the X11 headers define names (None, Status, ...) that clash with the toolkit's.
#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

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
// Set once the connection to the X server is gone (the server ended, or another client killed
// this one): the display answers nothing more.
std::atomic<bool> gConnectionLost{false};

// A lost connection, first heard of: says so. (Xlib's own handler would end the process here,
// before the application hears it terminates.)
int OnXIOError(Display* display) {
  std::fprintf(stderr, "tavri: the connection to the X server %s is lost; ending\n",
               DisplayString(display));
  return 0;
}
// Then Xlib's last step on it, in place of ending the process: on the window's display the run
// ends as when the window is closed. Later calls on that display return at once. Another
// display's connection still ends the process as Xlib would.
void OnXConnectionLost(Display*, void*) { gConnectionLost = true; }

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

bool X11ConnectionLost() { return gConnectionLost; }

void ForgetX11ConnectionLoss() { gConnectionLost = false; }

int X11ConnectionFd(SDL_Window* window) {
  Display* display = X11DisplayOf(window);
  return display ? ConnectionNumber(display) : -1;
}

int X11LeftButtonHeld(SDL_Window* window) {
  Window id = 0;
  Display* display = X11DisplayOf(window, &id);
  if (!display || gConnectionLost || id == 0) return -1;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // The mask holds the buttons even when the pointer is on another screen (the call then says
  // False).
  XQueryPointer(display, id, &root, &child, &rootX, &rootY, &x, &y, &mask);
  return (mask & Button1Mask) ? 1 : 0;
}

XEvent X11LeftButtonEvent(Display* display, Window window, bool press, int x, int y) {
  XEvent e{};
  e.xbutton.type = press ? ButtonPress : ButtonRelease;
  e.xbutton.display = display;
  e.xbutton.window = window;
  e.xbutton.root = DefaultRootWindow(display);
  e.xbutton.time = CurrentTime;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  // The buttons held just before: the left one for its release.
  e.xbutton.state = press ? 0 : Button1Mask;
  e.xbutton.same_screen = True;
  return e;
}

void X11ReportLeftButtonUp(SDL_Window* window) {
  Window id = 0;
  Display* display = X11DisplayOf(window, &id);
  if (!display || gConnectionLost || id == 0) return;
  XEvent up = X11LeftButtonEvent(display, id, false, 0, 0);
  // At the head of the queue: read before any press that follows it.
  XPutBackEvent(display, &up);
}

void WatchX11WindowLoss(SDL_Window* window) {
  Window id = 0;
  Display* display = X11DisplayOf(window, &id);
  if (!display) return;
  gWatchedXWindow = id;
  XSetIOErrorExitHandler(display, OnXConnectionLost, nullptr);
  XSetIOErrorHandler(OnXIOError);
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
  if (gLostXWindow == watched || gConnectionLost) return true;
  if (!e || e->type != SDL_SYSWMEVENT || !e->syswm.msg || e->syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e->syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify || x.xdestroywindow.window != watched) return false;
  gLostXWindow = watched;
  return true;
}

int X11KeyPress(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return -2;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  return x.type == KeyPress ? int(x.xkey.keycode) : -1;
}

void DestroyWatchedWindow(SDL_Window* window) {
  if (gConnectionLost) {
    // Nothing more can be said to the server: the window is left as it is (SDL would wait for
    // the server to confirm it is hidden, for ever).
    gWatchedXWindow = 0;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    return;
  }
  Window id = 0;
  Display* display = X11DisplayOf(window, &id);
  const bool lost = gWatchedXWindow != 0 && gLostXWindow == gWatchedXWindow;
  if (display && lost && id != 0) {
    // SDL hides a window it takes for shown before destroying it, and then waits for the
    // server's word that it is unmapped. Whether it takes a destroyed window for shown depends
    // on what its failed query leaves (under a window manager it often does), and no word ever
    // comes for a window that is gone: without this one SDL would wait for ever.
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = display;
    unmapped.xunmap.event = id;
    unmapped.xunmap.window = id;
    XPutBackEvent(display, &unmapped);
  }
  SDL_DestroyWindow(window);
  // The errors about a lost window come back while this handler still takes them (SDL puts the
  // one it found back when it quits, and the display's last requests are answered then).
  if (display && lost) XSync(display, False);
  if (gWatchedXWindow == 0) return;
  gWatchedXWindow = 0;
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

}  // namespace platform
