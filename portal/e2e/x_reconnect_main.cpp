// Connects to the display and leaves again, many times over, as the suites
// do when they check the display before the app has started: exit 1 when the
// server refused any of the connections, 77 where there is no X display.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "[qlm] X11-only (a Wayland session): no X display to connect to\n");
    return 77;
  }
  constexpr int tries = 300;
  int refused = 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      ++refused;
      continue;
    }
    XInternAtom(display, "_NET_WM_PID", False);  // a round trip, as a real client makes
    XCloseDisplay(display);
  }
  if (refused > 0) std::fprintf(stderr, "[qlm] the display refused %d of %d connections\n", refused, tries);
  return refused > 0 ? 1 : 0;
}
