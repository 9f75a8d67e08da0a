#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include "portal/platform/linux/toolkit/portal_gtk_application.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qlm::gtk::test {

std::string x11Only(const char* what) {
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") == nullptr) return {};
  return std::string("X11-only (a Wayland session): ") + what;
}

bool spinUntil(const std::function<bool()>& done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void spinFor(double seconds) {
  spinUntil([] { return false; }, seconds);
}

std::optional<unsigned long> middlePixel(GtkWindow* window) {
  GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  // GTK 4.18 deprecates its X11 calls; the test reads the X server's own pixels.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, xid, &attributes) == 0) return std::nullopt;
  XImage* image = XGetImage(display, xid, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

namespace {
double linear(unsigned channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(unsigned long rgb) {
  return 0.2126 * linear((rgb >> 16) & 0xFF) + 0.7152 * linear((rgb >> 8) & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}
}  // namespace

std::optional<double> textContrast(GtkWidget* widget) {
  GtkNative* native = widget != nullptr ? gtk_widget_get_native(widget) : nullptr;
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_is_drawable(widget)) return std::nullopt;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) return std::nullopt;
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = static_cast<int>((bounds.origin.x + dx) * scale);
  const int y = static_cast<int>((bounds.origin.y + dy) * scale);
  const int width = static_cast<int>(static_cast<double>(bounds.size.width) * scale);
  const int height = static_cast<int>(static_cast<double>(bounds.size.height) * scale);
  if (width <= 0 || height <= 0) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  XImage* image = XGetImage(display, xid, x, y, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  std::map<unsigned long, int> counts;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) ++counts[XGetPixel(image, column, row) & 0xFFFFFF];
  }
  XDestroyImage(image);
  const auto background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const double back = luminance(background->first);
  double text = back;
  for (const auto& [pixel, count] : counts) {
    if (std::abs(luminance(pixel) - back) > std::abs(text - back)) text = luminance(pixel);
  }
  return (std::max(back, text) + 0.05) / (std::min(back, text) + 0.05);
}

bool sendKeys(const std::vector<KeyStroke>& keys) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay)) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  G_GNUC_END_IGNORE_DEPRECATIONS
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  const std::vector<std::pair<unsigned, KeySym>> modifiers{
      {GDK_SHIFT_MASK, XK_Shift_L}, {GDK_CONTROL_MASK, XK_Control_L}, {GDK_ALT_MASK, XK_Alt_L}};
  for (const auto& key : keys) {
    const KeyCode code = XKeysymToKeycode(display, key.keyval);
    if (code == 0) return false;
    for (const auto& [mask, symbol] : modifiers) {
      if (key.modifiers & mask) XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (const auto& [mask, symbol] : modifiers) {
      if (key.modifiers & mask) XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), False, CurrentTime);
    }
    XSync(display, False);
    spinFor(0.05);
  }
  return true;
}

bool focusWindow(GtkWindow* window) {
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay) || surface == nullptr) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
  const ::Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  XSetInputFocus(display, xid, RevertToParent, CurrentTime);
  XSync(display, False);
  return true;
}

std::string outputWhileSpinning(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const auto& each : arguments) argv.push_back(each.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  if (process == nullptr) {
    g_error_free(error);
    return {};
  }
  struct Result {
    bool done = false;
    std::string output;
  } result;
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* into = static_cast<Result*>(data);
        char* out = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr) && out) {
          into->output = out;
        }
        g_free(out);
        into->done = true;
      },
      &result);
  spinUntil([&] { return result.done; }, 30.0);
  g_object_unref(process);
  return result.output;
}

namespace {
std::vector<std::string> linesOf(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const auto end = output.find('\n', start);
    lines.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
}  // namespace

std::vector<std::string> accessibleTree(const std::string& windowTitle) {
  return linesOf(
      outputWhileSpinning({"/usr/bin/python3", QLM_TEST_ATSPI_SCRIPT, std::to_string(getpid()), windowTitle}));
}

std::string accessibleFocus(const std::string& windowTitle) {
  const auto lines = linesOf(outputWhileSpinning(
      {"/usr/bin/python3", QLM_TEST_ATSPI_SCRIPT, std::to_string(getpid()), windowTitle, "--focus"}));
  return lines.empty() ? std::string() : lines.front();
}

namespace {
// A GObject critical means an object was used wrongly (freed, or of another
// type): a fault wherever it comes from, even when the case's checks pass.
std::vector<std::string>& objectCriticals() {
  static std::vector<std::string> messages;
  return messages;
}

GLogWriterOutput recordObjectCriticals(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) {
    const char* domain = nullptr;
    const char* message = "";
    for (gsize i = 0; i < count; ++i) {
      if (fields[i].length != -1) continue;
      if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) domain = static_cast<const char*>(fields[i].value);
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0) message = static_cast<const char*>(fields[i].value);
    }
    if (g_strcmp0(domain, "GLib-GObject") == 0) objectCriticals().emplace_back(message);
  }
  return g_log_writer_default(level, fields, count, data);
}
}  // namespace

void GtkE2eTest::SetUp() {
  static const bool recording = (g_log_set_writer_func(recordObjectCriticals, nullptr, nullptr), true);
  (void)recording;
  objectCriticals().clear();
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display: run under scripts/test-session";
  }
  static int count = 0;
  const std::string id = "org.quellmoor.e2e.p" + std::to_string(getpid()) + "n" + std::to_string(++count);
  application = newPortalGtkApplication(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, &error));
  LinuxPlatformOptions options;
  options.applicationId = id;
  options.pamService = QLM_TEST_PAM_SERVICE;
  options.unlockCheck.program = QLM_TEST_UNLOCK_CHECK;
  options.usePreferencesFile = false;
  options.webExtensionDirectory = extensionDirectory;
  if (adjustOptions) adjustOptions(options);
  platform = std::make_unique<LinuxPlatform>(application, options);
}

void GtkE2eTest::TearDown() {
  if (pageWindow) pageWindow->close();
  pageWindow.reset();
  view.reset();  // before the engine they belong to
  configuration.reset();
  platform.reset();
  if (application != nullptr) {
    spinFor(0.01);
    g_object_unref(application);
  }
  for (const auto& message : objectCriticals()) ADD_FAILURE() << "GObject critical: " << message;
}

std::shared_ptr<GtkPortalWindow> GtkE2eTest::makeWindow(const std::string& title) {
  WindowSpec windowSpec;
  windowSpec.title = title;
  windowSpec.contentSize = {400, 300};
  auto window = std::dynamic_pointer_cast<GtkPortalWindow>(platform->windowSystem().makeWindow(windowSpec, nullptr));
  window->makeKeyAndOrderFront();
  spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow())); });
  return window;
}

void GtkE2eTest::openPage(Size contentSize, std::shared_ptr<UiDelegate> ui) {
  configuration = platform->webEngine().makeConfiguration(WebViewSettings{});
  view = platform->webEngine().makeWebView(*configuration);
  navigation = std::make_shared<AllowingNavigation>();
  view->setNavigationDelegate(navigation);
  if (ui) view->setUiDelegate(ui);
  WindowSpec windowSpec;
  windowSpec.title = "Page";
  windowSpec.contentSize = contentSize;
  pageWindow = platform->windowSystem().makeWindow(windowSpec, view);
  pageWindow->makeKeyAndOrderFront();
}

}  // namespace qlm::gtk::test
