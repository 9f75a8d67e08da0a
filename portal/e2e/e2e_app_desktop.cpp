#include "portal/e2e/e2e_app_desktop.hpp"

#include "portal/e2e/e2e_accessibility.hpp"
#include "portal/e2e/e2e_portal.hpp"

#include <X11/keysym.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace qlm::e2e {

namespace {

std::string sessionProblem() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return "no session bus: run under scripts/test-session";
  return {};
}

class X11AppDesktop final : public AppDesktop {
 public:
  std::string problem() const override {
    if (!x_.connected()) return "no display: run under scripts/test-session";
    if (!x_.hasXTest()) return "the X server has no XTest: clicks and keys cannot be made";
    return sessionProblem();
  }
  XDesktop* x11() override { return &x_; }

  std::vector<AppWindow> windowsOf(AppRun& app) override {
    std::vector<AppWindow> windows;
    for (const auto& each : x_.windowsOf(app.pid())) {
      windows.push_back({each.id, {}, each.width, each.height, each.transientFor});
    }
    return windows;
  }
  std::optional<Screenshot> capture(AppRun&, const AppWindow& window) override { return x_.capture(window.id); }
  void close(AppRun&, const AppWindow& window) override { x_.askToClose(window.id); }
  void unlock(AppRun&, const AppWindow& window, const std::string& password) override {
    x_.focus(window.id);
    x_.typeLine(password);
  }
  void followLink(AppRun&, const AppWindow& window, const std::string&) override {
    if (auto middle = x_.middleOf(window.id)) x_.click(middle->first, middle->second);
  }

 private:
  XDesktop x_;
};

// The pixels of a PNG, three bytes a pixel.
std::optional<Screenshot> decodePng(GBytes* png) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(png);
  GdkPixbuf* image = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  if (image == nullptr) return std::nullopt;
  Screenshot shot;
  shot.width = gdk_pixbuf_get_width(image);
  shot.height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  shot.rgb.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const guchar* at = pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * channels;
      shot.rgb.insert(shot.rgb.end(), at, at + 3);
    }
  }
  g_object_unref(image);
  return shot;
}

class WaylandAppDesktop final : public AppDesktop {
 public:
  std::string problem() const override {
    if (!QLM_TEST_DEVICES) return "the app's window snapshots are in test builds only (QLM_TEST_DEVICES)";
    return sessionProblem();
  }

  std::vector<AppWindow> windowsOf(AppRun& app) override {
    std::vector<AppWindow> windows;
    for (std::size_t at : shownWindows(accessibilityTree(app.pid(), app.folder()), tree_)) {
      windows.push_back({0, tree_[at].name, tree_[at].width, tree_[at].height, 0});
    }
    std::stable_sort(windows.begin(), windows.end(), [](const AppWindow& a, const AppWindow& b) {
      return long{a.width} * a.height > long{b.width} * b.height;
    });
    for (std::size_t at = 0; at < windows.size(); ++at) windows[at].id = at + 1;
    return windows;
  }

  // A window waiting for its new size draws nothing until its next frame: asked again shortly.
  std::optional<Screenshot> capture(AppRun&, const AppWindow& window) override {
    std::optional<Screenshot> shot;
    waitUntil([&] { return (shot = snapshot(window)).has_value(); }, std::chrono::seconds(3));
    return shot;
  }

 private:
  static std::optional<Screenshot> snapshot(const AppWindow& window) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::nullopt;
    std::string path = "/" + bundleId();
    std::replace(path.begin(), path.end(), '.', '/');
    GVariant* reply = g_dbus_connection_call_sync(
        bus, bundleId().c_str(), (path + "/TestWindowSnapshots").c_str(), "org.quellmoor.TestWindowSnapshots", "Render",
        g_variant_new("(sii)", window.title.c_str(), window.width, window.height), G_VARIANT_TYPE("(ay)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return std::nullopt;
    GVariant* bytes = g_variant_get_child_value(reply, 0);
    GBytes* png = g_variant_get_data_as_bytes(bytes);
    auto shot = decodePng(png);
    g_bytes_unref(png);
    g_variant_unref(bytes);
    g_variant_unref(reply);
    return shot;
  }

 public:
  void close(AppRun& app, const AppWindow& window) override { press(app, window, "button", "Close"); }

  // The cover shows its field once asked: Unlock first when it is not up yet.
  void unlock(AppRun& app, const AppWindow& window, const std::string& password) override {
    std::optional<std::size_t> field = within(app, window, "password text", "Password");
    if (!field) {
      press(app, window, "button", "Unlock");
      waitUntil([&] { return (field = within(app, window, "password text", "Password")).has_value(); },
                std::chrono::seconds(5));
    }
    if (!field || !setAccessibleText(app.pid(), app.folder(), *field, tree_[*field], password)) return;
    press(app, window, "button", "Unlock");
  }

  void followLink(AppRun& app, const AppWindow& window, const std::string& name) override {
    press(app, window, "link", name);
  }

 private:
  // The app's windows on screen in the tree just read (kept in `tree`).
  static std::vector<std::size_t> shownWindows(std::vector<AccessibleNode> read, std::vector<AccessibleNode>& tree) {
    tree = std::move(read);
    std::vector<std::size_t> shown;
    for (std::size_t at : qlm::e2e::windowsOf(tree)) {
      if (tree[at].shown && tree[at].width > 0 && tree[at].height > 0) shown.push_back(at);
    }
    return shown;
  }
  // The object `role` `name` in the window, in a fresh read of the tree.
  std::optional<std::size_t> within(AppRun& app, const AppWindow& window, const std::string& role,
                                    const std::string& name) {
    for (std::size_t at : shownWindows(accessibilityTree(app.pid(), app.folder()), tree_)) {
      const auto& frame = tree_[at];
      if (frame.name == window.title && frame.width == window.width && frame.height == window.height) {
        return findWithin(tree_, at, role, name);
      }
    }
    return std::nullopt;
  }
  void press(AppRun& app, const AppWindow& window, const std::string& role, const std::string& name) {
    if (auto found = within(app, window, role, name)) pressAccessible(app.pid(), app.folder(), *found, tree_[*found]);
  }

  std::vector<AccessibleNode> tree_;
};

}  // namespace

std::unique_ptr<AppDesktop> AppDesktop::ofSession() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr) {
    return std::make_unique<WaylandAppDesktop>();
  }
  return std::make_unique<X11AppDesktop>();
}

std::optional<AppWindow> AppDesktop::mainWindowOf(AppRun& app) {
  const auto windows = windowsOf(app);
  if (windows.empty()) return std::nullopt;
  return windows.front();
}

std::string x11Only(const std::string& what) { return "X11-only (a Wayland session): " + what; }

}  // namespace qlm::e2e
