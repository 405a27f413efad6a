// The close button a desktop offers, for a window on an X server: the WM_DELETE_WINDOW message a
// window manager sends to a window whose close button is pressed; and another client destroying
// the window without asking, or ending its connection. (Apart from the tests: Xlib's macros clash
// with GoogleTest's names.)
#include <X11/Xlib.h>

#include <string>

namespace testing_support {

namespace {

// Calls `act` with every top-level window that takes WM_DELETE_WINDOW (an application's window).
// False when there is none.
template <typename Act>
bool ForApplicationWindows(const std::string& display, Act act) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool sent = false;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom* atoms = nullptr;
      int n = 0;
      bool takes = false;
      if (XGetWMProtocols(d, children[i], &atoms, &n)) {
        for (int k = 0; k < n; ++k) takes = takes || atoms[k] == del;
        XFree(atoms);
      }
      if (!takes) continue;
      act(d, children[i], protocols, del);
      sent = true;
    }
    if (children) XFree(children);
  }
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

}  // namespace

// Sends WM_DELETE_WINDOW to every application window. False when there is none.
bool PressCloseButtons(const std::string& display) {
  return ForApplicationWindows(display, [](Display* d, Window w, Atom protocols, Atom del) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(del);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  });
}

// Destroys every application window from this other client, as a tool that kills windows does.
bool DestroyApplicationWindows(const std::string& display) {
  return ForApplicationWindows(display,
                               [](Display* d, Window w, Atom, Atom) { XDestroyWindow(d, w); });
}

// Kills the connection of every application window's client from this other client, as the
// server's own tools do: the application is not asked, its connection just ends.
bool KillApplicationClients(const std::string& display) {
  return ForApplicationWindows(display,
                               [](Display* d, Window w, Atom, Atom) { XKillClient(d, w); });
}

}  // namespace testing_support
