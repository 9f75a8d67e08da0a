#include "portal/e2e/e2e_desktop.hpp"

#include <X11/X.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

namespace qlm::e2e {

// Returns 0 to 1. Each channel may differ by up to 4: against 255, a 251 still counts and a 250
// does not, so one such pixel of each gives 0.5. The empty check also keeps the division away from
// zero.
double Screenshot::shareOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  if (rgb.empty()) return 0;
  std::size_t near = 0;
  auto close = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 4; };
  for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
    if (close(rgb[at], red) && close(rgb[at + 1], green) && close(rgb[at + 2], blue)) ++near;
  }
  return static_cast<double>(near) / static_cast<double>(rgb.size() / 3);
}

std::size_t Screenshot::colourCount() const {
  std::set<std::uint32_t> colours;
  for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
    // Packs a pixel into one number so that equal colours collapse in the set: 0x12, 0x34, 0x56
    // becomes 0x123456.
    colours.insert(std::uint32_t{rgb[at]} << 16 | std::uint32_t{rgb[at + 1]} << 8 | rgb[at + 2]);
  }
  return colours.size();
}

bool Screenshot::savePng(const std::filesystem::path& path) const {
  if (rgb.empty()) return false;
  GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
  // The row length of width * 3 relies on rows without padding, which is how capture fills rgb.
  // The pixbuf keeps its own reference to the bytes, so ours can be dropped right after.
  GdkPixbuf* image = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3);
  g_bytes_unref(bytes);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr) != FALSE;
  if (error != nullptr) g_error_free(error);
  g_object_unref(image);
  return saved;
}

namespace {
// A window that went away between two requests is no reason to end the test.
int lastXError = 0;
// Xlib's default handler would end the process. This one is set for the whole process and keeps
// just the latest code, so whoever reads lastXError must reset it before the requests in question.
int noteXError(Display*, XErrorEvent* error) {
  lastXError = error->error_code;
  return 0;
}
}  // namespace

XDesktop::XDesktop() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) return;
  XSetErrorHandler(&noteXError);
  int event = 0, error = 0, major = 0, minor = 0;
  // Without the extension click, typeLine and pressKey quietly do nothing; windows can still be
  // listed and captured.
  xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor) != False;
}

XDesktop::~XDesktop() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::vector<XDesktop::TopLevel> XDesktop::windowsOf(pid_t pid) const {
  std::vector<TopLevel> found;
  if (display_ == nullptr) return found;
  const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
  if (pidAtom == None) return found;
  Window root = XDefaultRootWindow(display_);
  Window rootOut = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, root, &rootOut, &parent, &children, &count) == 0) return found;
  for (unsigned index = 0; index < count; ++index) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, children[index], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success) {
      continue;
    }
    const bool ours = data != nullptr && items == 1 && format == 32 &&
                      static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data != nullptr) XFree(data);
    XWindowAttributes attributes;
    if (!ours || XGetWindowAttributes(display_, children[index], &attributes) == 0) continue;
    if (attributes.map_state != IsViewable) continue;
    Window owner = 0;
    if (XGetTransientForHint(display_, children[index], &owner) == 0) owner = 0;
    found.push_back({children[index], attributes.x, attributes.y, attributes.width, attributes.height, owner});
  }
  if (children != nullptr) XFree(children);
  std::stable_sort(found.begin(), found.end(), [](const TopLevel& a, const TopLevel& b) {
    return long{a.width} * a.height > long{b.width} * b.height;
  });
  return found;
}

std::optional<unsigned long> XDesktop::mainWindowOf(pid_t pid) const {
  const auto windows = windowsOf(pid);
  if (windows.empty()) return std::nullopt;
  return windows.front().id;
}

// Sends the WM_DELETE_WINDOW message, which asks the program to close the window and leaves the
// decision to it. With an empty event mask the server delivers the event to the client that
// created the window.
void XDesktop::askToClose(unsigned long window) const {
  if (display_ == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

std::optional<Screenshot> XDesktop::capture(unsigned long window) const {
  XWindowAttributes attributes;
  if (display_ == nullptr || XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  // Only what is on the screen can be read: the part of the window there, through the root window.
  int screenX = 0, screenY = 0;
  Window child = 0;
  const Window root = XDefaultRootWindow(display_);
  XTranslateCoordinates(display_, window, root, 0, 0, &screenX, &screenY, &child);
  // Clips the window to the screen. An 800x600 window at (-100, 50) on a 1024x768 screen gives (0,
  // 50) to (700, 650), a 700x600 part. A window wholly outside gives an empty range and no
  // picture.
  const int fromX = std::max(0, screenX), fromY = std::max(0, screenY);
  const int toX = std::min(screenX + attributes.width, XDisplayWidth(display_, XDefaultScreen(display_)));
  const int toY = std::min(screenY + attributes.height, XDisplayHeight(display_, XDefaultScreen(display_)));
  if (toX <= fromX || toY <= fromY) return std::nullopt;
  // Cleared here so that an error left by an earlier request does not spoil this capture.
  lastXError = 0;
  const bool whole =
      fromX == screenX && fromY == screenY && toX - fromX == attributes.width && toY - fromY == attributes.height;
  // A window fully on the screen is read directly; a clipped one is read from the root, in screen
  // coordinates. Asking for an area beyond the screen would make the server refuse the request.
  XImage* image = whole ? XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                    static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)
                        : XGetImage(display_, root, fromX, fromY, static_cast<unsigned>(toX - fromX),
                                    static_cast<unsigned>(toY - fromY), AllPlanes, ZPixmap);
  XSync(display_, False);
  if (image == nullptr || lastXError != 0) {
    if (image != nullptr) XDestroyImage(image);
    return std::nullopt;
  }
  // The picture may be smaller than the window, so the size comes from the image; rgb must hold
  // exactly width * height * 3 bytes.
  attributes.width = image->width;
  attributes.height = image->height;
  Screenshot shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
  // Scales one colour channel to 0-255 whatever its bit width. With mask 0xF800 the shift is 11
  // and top is 31, so a value of 16 becomes 16 * 255 / 31 = 131; an eight-bit mask leaves the
  // value as it is. A zero mask must return early, as the loop below looks for a set bit.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<std::uint8_t>(value * 255 / top);
  };
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      shot.rgb.push_back(channel(pixel, image->red_mask));
      shot.rgb.push_back(channel(pixel, image->green_mask));
      shot.rgb.push_back(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return shot;
}

// Gives a point fit for click: an 800x600 window at (100, 50) yields (500, 350).
std::optional<std::pair<int, int>> XDesktop::middleOf(unsigned long window) const {
  XWindowAttributes attributes;
  if (display_ == nullptr || XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, XDefaultRootWindow(display_), attributes.width / 2, attributes.height / 2, &x,
                        &y, &child);
  return std::pair{x, y};
}

// Synthesized keys go to the window with the input focus, so call this before typeLine or
// pressKey. The window must be viewable; otherwise the server reports an error, which noteXError
// only records.
void XDesktop::focus(unsigned long window) const {
  if (display_ == nullptr) return;
  XRaiseWindow(display_, window);
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XDesktop::click(int x, int y) const {
  if (display_ == nullptr || !xtest_) return;
  // The pointer moves first because button events land wherever it is; -1 means the screen it is
  // on now. The last argument of each call is a delay in milliseconds, which spaces out press and
  // release.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, 20);
  XTestFakeButtonEvent(display_, 1, False, 40);
  XSync(display_, False);
}

// Works for characters whose keysym name is the character itself, as with letters and digits.
// Others, such as "-" (named "minus"), find no key and are skipped. No modifier is held, so every
// character must be one its key gives unshifted.
void XDesktop::typeLine(const std::string& text) const {
  if (display_ == nullptr || !xtest_) return;
  auto press = [this](KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, 10);
  };
  for (char c : text) press(XStringToKeysym(std::string(1, c).c_str()));
  press(XK_Return);
  XSync(display_, False);
}

// A keysym that no key of the current keyboard map produces sends nothing.
void XDesktop::pressKey(unsigned long keysym) const {
  if (display_ == nullptr || !xtest_) return;
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) return;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, 10);
  XSync(display_, False);
}

SessionBus::SessionBus() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  // Listens to any sender and any object path. The callback gets a raw pointer to this object, so
  // the object must stay in place and unsubscribe before it goes.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      reinterpret_cast<GDBusSignalCallback>(&SessionBus::onUpdate), this, nullptr);
}

SessionBus::~SessionBus() {
  if (bus_ == nullptr) return;
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void SessionBus::onUpdate(GDBusConnection*, const char*, const char*, const char*, const char*, void* parameters,
                          void* data) {
  auto* values = static_cast<GVariant*>(parameters);
  // Signals of another shape are ignored, since the unpacking below needs exactly this type.
  if (!g_variant_is_of_type(values, G_VARIANT_TYPE("(sa{sv})"))) return;
  BadgeUpdate update;
  const char* uri = nullptr;
  GVariant* properties = nullptr;
  // The address is only borrowed from the message and is therefore copied into the update; the
  // dictionary comes as a new reference, which is released below.
  g_variant_get(values, "(&s@a{sv})", &uri, &properties);
  update.appUri = uri;
  gint64 count = 0;
  gboolean visible = FALSE;
  // A key that is missing or has another type leaves the default: a signal with only count 3 is
  // recorded as count 3, not visible.
  if (g_variant_lookup(properties, "count", "x", &count)) update.count = count;
  if (g_variant_lookup(properties, "count-visible", "b", &visible)) update.countVisible = visible != FALSE;
  g_variant_unref(properties);
  static_cast<SessionBus*>(data)->updates_.push_back(update);
}

bool SessionBus::ownScreenSaver() {
  if (bus_ == nullptr) return false;
  // With this flag a name held by someone else makes the request fail at once, where it would
  // otherwise wait in the owner's queue.
  constexpr guint32 doNotQueue = 4;
  GVariant* reply =
      g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", doNotQueue),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // A second call on the same connection returns false, because the bus then answers "already
  // owner" with a different number.
  return result == 1;  // the primary owner
}

// Listeners that filter on the screen saver's bus name hear this only after ownScreenSaver has
// succeeded. The flush pushes the signal out before returning, as emitting merely queues it.
void SessionBus::screenSaverActive(bool active) {
  if (bus_ == nullptr) return;
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                "ActiveChanged", g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

std::string describe(const std::vector<BadgeUpdate>& updates) {
  std::string lines;
  for (const auto& update : updates) {
    lines += "  " + update.appUri + " count=" + std::to_string(update.count) +
             " visible=" + (update.countVisible ? "true" : "false") + "\n";
  }
  return lines.empty() ? "  (no launcher signals)\n" : lines;
}

}  // namespace qlm::e2e
