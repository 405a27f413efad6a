// The close button a desktop offers, for a window on an X server: the WM_DELETE_WINDOW message a
// window manager sends to a window whose close button is pressed. (Apart from the tests: Xlib's
// macros clash with GoogleTest's names.)
#include <X11/Xlib.h>

#include <string>

namespace testing_support {

// Sends WM_DELETE_WINDOW to every top-level window that takes it. False when there is none.
bool PressCloseButtons(const std::string& display) {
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
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(del);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, children[i], False, NoEventMask, &e);
      sent = true;
    }
    if (children) XFree(children);
  }
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

}  // namespace testing_support
