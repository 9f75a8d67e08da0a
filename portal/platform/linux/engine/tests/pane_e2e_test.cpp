// A second web view over the page on the real engine: where it lands in the
// window's pixels, at 100 % and at another zoom of the page under it; its
// persistent store; and the capture states of a call read back from the engine.
#include "portal/doxy/doxy_pane_frame.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/toolkit/gtk_window.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/page_server.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <vector>

namespace qlm::gtk::test {
namespace {

// The page under the pane: white, with the box the pane must cover in blue.
constexpr const char* consolePage =
    "<!doctype html><html><body style='margin:0;background:#fff'>"
    "<div style='position:absolute;left:40px;top:30px;width:200px;height:100px;background:#00f'></div>"
    "</body></html>";
constexpr const char* panePage = "<!doctype html><html><body style='margin:0;background:#f00'></body></html>";
constexpr const char* callPage =
    "<!doctype html><html><body><script>"
    "navigator.mediaDevices.getUserMedia({video: true, audio: true})"
    ".then(() => { document.title = 'live'; }, (e) => { document.title = 'refused ' + e.name; });"
    "</script></body></html>";
constexpr const char* cookiePage = "<!doctype html><html><body><script>"
                                   "document.cookie = 'signin=kept; max-age=3600; path=/'; document.title = 'set';"
                                   "</script></body></html>";

struct Rgb8 {
  int red, green, blue;
};

// The window's content as the desktop would show it, read back in pixels.
class Shot {
 public:
  explicit Shot(GtkWidget* content) {
    GdkPaintable* paintable = gtk_widget_paintable_new(content);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    width_ = gtk_widget_get_width(content);
    height_ = gtk_widget_get_height(content);
    gdk_paintable_snapshot(paintable, snapshot, width_, height_);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(content));
    if (node != nullptr && renderer != nullptr) {
      texture_ = gsk_renderer_render_texture(renderer, node, nullptr);
      pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
      gdk_texture_download(texture_, pixels_.data(), static_cast<gsize>(width_) * 4);
    }
    if (node != nullptr) gsk_render_node_unref(node);
    g_object_unref(paintable);
  }
  ~Shot() {
    if (texture_ != nullptr) g_object_unref(texture_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  bool valid() const { return texture_ != nullptr; }
  // Downloaded as Cairo's ARGB32: blue, green, red, alpha in memory.
  Rgb8 at(int x, int y) const {
    const auto* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {p[2], p[1], p[0]};
  }
  bool red(int x, int y) const { return isColour(at(x, y), {255, 0, 0}); }
  bool blue(int x, int y) const { return isColour(at(x, y), {0, 0, 255}); }
  void save(const std::filesystem::path& path) const {
    if (texture_ != nullptr) gdk_texture_save_to_png(texture_, path.c_str());
  }

 private:
  static bool isColour(Rgb8 got, Rgb8 want) {
    return std::abs(got.red - want.red) < 40 && std::abs(got.green - want.green) < 40 &&
           std::abs(got.blue - want.blue) < 40;
  }
  int width_ = 0;
  int height_ = 0;
  GdkTexture* texture_ = nullptr;
  std::vector<unsigned char> pixels_;
};

struct GrantingUi : DismissingUi {
  void requestMediaCapturePermission(const std::shared_ptr<WebView>&, const SecurityOrigin&, const FrameInfo&,
                                     MediaCaptureRequest, Once<MediaCaptureDecision> decision) override {
    decision(MediaCaptureDecision::grant);
  }
  void webViewCaptureStateDidChange(const std::shared_ptr<WebView>&) override { ++captureChanges; }
  int captureChanges = 0;
};

std::filesystem::path outputFolder() {
  const char* build = std::getenv("QLM_TEST_OUTPUT_DIR");
  return build != nullptr ? std::filesystem::path(build) : std::filesystem::current_path();
}

class PaneE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    server = std::make_unique<PageServer>(std::map<std::string, std::string>{
        {"/console", consolePage}, {"/pane", panePage}, {"/call", callPage}, {"/cookie", cookiePage}});
    openPage({600, 400});
    loadAndWait(*view, *navigation, "/console");
  }
  void TearDown() override {
    if (overlay) overlay->remove();
    overlay.reset();
    pane.reset();
    paneConfiguration.reset();
    server.reset();
    GtkE2eTest::TearDown();
  }

  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server->port()) + path;
  }
  void loadAndWait(WebView& page, AllowingNavigation& watcher, const std::string& path) {
    const int before = watcher.finished;
    page.load(*Url::parse(address(path)), 10);
    ASSERT_TRUE(spinUntil([&] { return watcher.finished > before; }, 15.0)) << path;
  }
  // A persistent second view, not yet over the page nor loaded.
  void makePane(std::shared_ptr<UiDelegate> ui = nullptr) {
    WebViewSettings settings;
    settings.persistentDataStore = true;
    paneConfiguration = platform->webEngine().makeConfiguration(settings);
    pane = platform->webEngine().makeWebView(*paneConfiguration);
    paneNavigation = std::make_shared<AllowingNavigation>();
    pane->setNavigationDelegate(paneNavigation);
    if (ui) pane->setUiDelegate(ui);
  }
  // A persistent second view laid over the page, showing `path`.
  void layPane(const std::string& path, std::shared_ptr<UiDelegate> ui = nullptr) {
    makePane(std::move(ui));
    overlay = pageWindow->addWebViewOverlay(pane, *view);
    ASSERT_TRUE(overlay);
    loadAndWait(*pane, *paneNavigation, path);
  }
  GtkWidget* content() {
    auto* window = dynamic_cast<GtkPortalWindow*>(pageWindow.get());
    return gtk_window_get_child(window->gtkWindow());
  }
  // The pane placed at the console's box for `zoom`, then drawn.
  void placeAtBox(double zoom) {
    view->setPageZoom(zoom);
    const Size bounds = pageWindow->contentBounds();
    auto frame = doxyPaneFrame({40, 30, 200, 100}, zoom, bounds.width, bounds.height);
    ASSERT_TRUE(frame);
    overlay->setFrame(*frame);
    spinFor(0.8);  // both pages draw at their new size
  }

  std::unique_ptr<PageServer> server;
  std::shared_ptr<WebViewConfiguration> paneConfiguration;
  std::shared_ptr<WebView> pane;
  std::shared_ptr<AllowingNavigation> paneNavigation;
  std::shared_ptr<WebViewOverlay> overlay;
};

TEST_F(PaneE2e, ThePaneCoversTheBoxOfThePageUnderItAtEachZoom) {
  layPane("/pane");
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_width(content()) > 0; }));
  struct Row {
    double zoom;
    const char* file;
  };
  for (const Row row : {Row{1.0, "pane-100.png"}, Row{1.5, "pane-150.png"}}) {
    placeAtBox(row.zoom);
    Shot shot(content());
    ASSERT_TRUE(shot.valid()) << row.zoom;
    shot.save(outputFolder() / row.file);
    // The box in the window's pixels; one pixel of slack at each edge.
    const int left = static_cast<int>(40 * row.zoom), top = static_cast<int>(30 * row.zoom);
    const int right = static_cast<int>(240 * row.zoom), bottom = static_cast<int>(130 * row.zoom);
    for (const auto& [x, y] : {std::pair{left + 1, top + 1}, std::pair{right - 2, top + 1},
                               std::pair{left + 1, bottom - 2}, std::pair{right - 2, bottom - 2}}) {
      EXPECT_TRUE(shot.red(x, y)) << row.zoom << " at " << x << "," << y << ": the pane inside the box";
    }
    for (const auto& [x, y] : {std::pair{left - 2, top + 10}, std::pair{right + 1, top + 10},
                               std::pair{left + 10, top - 2}, std::pair{left + 10, bottom + 1}}) {
      EXPECT_FALSE(shot.red(x, y)) << row.zoom << " at " << x << "," << y << ": nothing of the pane outside";
    }
    int blueLeft = 0;
    for (int x = left; x < right; ++x) {
      for (int y = top; y < bottom; ++y) blueLeft += shot.blue(x, y) ? 1 : 0;
    }
    EXPECT_LE(blueLeft, 2 * (right - left + bottom - top)) << row.zoom << ": at most a pixel's edge of the box shows";
  }
  pane->setHidden(true);
  spinFor(0.3);
  Shot hidden(content());
  EXPECT_TRUE(hidden.blue(100, 60)) << "a hidden pane leaves the box to the page";
}

TEST_F(PaneE2e, TheEngineMutesAndRestoresTheCallsDevices) {
  auto ui = std::make_shared<GrantingUi>();
  makePane(ui);
  // The engine's own stand-in devices, for this test only.
  auto* engineView = std::dynamic_pointer_cast<GtkWebView>(pane)->view();
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(engineView), TRUE);
  overlay = pageWindow->addWebViewOverlay(pane, *view);
  overlay->setFrame({10, 10, 200, 150});
  pane->setHidden(false);
  loadAndWait(*pane, *paneNavigation, "/call");
  ASSERT_TRUE(spinUntil([&] { return pane->title() == std::optional<std::string>("live"); }, 15.0)) << *pane->title();
  ASSERT_TRUE(spinUntil([&] {
    return pane->cameraCaptureState() == CaptureState::active && pane->microphoneCaptureState() == CaptureState::active;
  }));
  EXPECT_GT(ui->captureChanges, 0) << "the view tells its delegate";

  pane->setCameraCaptureState(CaptureState::muted);
  pane->setMicrophoneCaptureState(CaptureState::muted);
  EXPECT_TRUE(spinUntil([&] {
    return pane->cameraCaptureState() == CaptureState::muted && pane->microphoneCaptureState() == CaptureState::muted;
  }));
  pane->setCameraCaptureState(CaptureState::active);
  EXPECT_TRUE(spinUntil([&] { return pane->cameraCaptureState() == CaptureState::active; }));
  EXPECT_EQ(pane->microphoneCaptureState(), CaptureState::muted) << "only what was turned on again";
  pane->setCameraCaptureState(CaptureState::none);
  pane->setMicrophoneCaptureState(CaptureState::none);
  EXPECT_TRUE(spinUntil([&] {
    return pane->cameraCaptureState() == CaptureState::none && pane->microphoneCaptureState() == CaptureState::none;
  }));
}

TEST_F(PaneE2e, ThePanesCookiesAreKeptOnDiskUnderTheAppsDataFolder) {
  EXPECT_FALSE(view->hasPersistentDataStore());
  layPane("/cookie");
  EXPECT_TRUE(pane->hasPersistentDataStore());
  ASSERT_TRUE(spinUntil([&] { return pane->title() == std::optional<std::string>("set"); }, 10.0));
  const char* id = g_application_get_application_id(G_APPLICATION(application));
  const auto store = std::filesystem::path(g_get_user_data_dir()) / id / "web-data" / "cookies.sqlite";
  // The engine writes its cookie file on its own schedule.
  std::string found;
  ASSERT_TRUE(spinUntil(
      [&] {
        if (!std::filesystem::exists(store)) return false;
        found = outputWhileSpinning({"sqlite3", store.string(), "select value from moz_cookies where name='signin'"});
        return found.rfind("kept", 0) == 0;
      },
      15.0))
      << store << " holds: " << found;
  std::filesystem::remove_all(std::filesystem::path(g_get_user_data_dir()) / id);
  std::filesystem::remove_all(std::filesystem::path(g_get_user_cache_dir()) / id);
}

}  // namespace
}  // namespace qlm::gtk::test
