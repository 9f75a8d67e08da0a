// A window on a monitor at a fractional scale (GNOME's 125 % and 150 %), on a
// compositor that has one (QLM_WAYLAND_SCALE, see scripts/test-session-wayland):
// GDK takes the compositor's scale, and the buffers the window hands the
// compositor are drawn at it, so text is rasterized at the device's pixels
// and not scaled up from whole ones.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qlm::gtk::test {
namespace {

struct BufferSize {
  int width, height;
};

// The buffers this client made, from libwayland's protocol log: shared
// memory (wl_shm_pool.create_buffer) and GPU buffers (zwp_linux_buffer_params_v1).
std::vector<BufferSize> buffersIn(const std::string& log) {
  static const std::regex shm(R"(create_buffer\(new id wl_buffer[@#]\d+, -?\d+, (\d+), (\d+),)");
  static const std::regex dmabuf(R"(create(?:_immed)?\((?:new id wl_buffer[@#]\d+, )?(\d+), (\d+), \d+, \d+\))");
  std::vector<BufferSize> sizes;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" -> ") == std::string::npos) continue;  // requests only
    std::smatch match;
    if (std::regex_search(line, match, shm) || std::regex_search(line, match, dmabuf)) {
      sizes.push_back({std::stoi(match[1]), std::stoi(match[2])});
    }
  }
  return sizes;
}

class FractionalScaleE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    const char* asked = std::getenv("QLM_WAYLAND_SCALE");
    if (asked == nullptr) {
      GTEST_SKIP() << "needs a monitor at a fractional scale: QLM_SESSION=wayland "
                      "QLM_WAYLAND_COMPOSITOR=mutter QLM_WAYLAND_SCALE=1.25 scripts/test-session";
    }
    scale = std::strtod(asked, nullptr);
    // The protocol log goes to standard error from the display's opening on.
    std::fflush(stderr);
    savedStderr = dup(STDERR_FILENO);
    logPath = std::string(g_get_tmp_dir()) + "/qlm-wayland-XXXXXX";
    const int log = mkstemp(logPath.data());
    ASSERT_GE(log, 0);
    dup2(log, STDERR_FILENO);
    close(log);
    setenv("WAYLAND_DEBUG", "client", 1);
    GtkE2eTest::SetUp();
    unsetenv("WAYLAND_DEBUG");  // not for the engine's helper processes
  }
  void TearDown() override {
    stopLog();
    if (!logPath.empty()) unlink(logPath.c_str());
    GtkE2eTest::TearDown();
  }
  // What the client said to the compositor until now; the log ends here.
  std::string stopLog() {
    if (savedStderr >= 0) {
      std::fflush(stderr);
      dup2(savedStderr, STDERR_FILENO);
      close(savedStderr);
      savedStderr = -1;
    }
    std::ifstream file(logPath);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  double scale = 1.0;
  int savedStderr = -1;
  std::string logPath;
};

TEST_F(FractionalScaleE2e, TheWindowTakesTheMonitorsScaleAndDrawsItsBuffersAtIt) {
  auto window = makeWindow("Scaled");
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow())));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gtkWindow()));
  ASSERT_TRUE(spinUntil([&] { return std::abs(gdk_surface_get_scale(surface) - scale) < 0.01; }, 5.0))
      << "GDK's scale " << gdk_surface_get_scale(surface) << ", the monitor's " << scale;
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
  ASSERT_NE(monitor, nullptr);
  EXPECT_NEAR(gdk_monitor_get_scale(monitor), scale, 0.01);
  spinFor(0.5);  // the frames at the new size and scale
  const int width = gdk_surface_get_width(surface), height = gdk_surface_get_height(surface);
  const std::string log = stopLog();
  window.reset();
  const auto buffers = buffersIn(log);
  ASSERT_FALSE(buffers.empty()) << "no buffer in the protocol log";
  // The surface's logical size at the device scale, rounded either way; a
  // buffer at whole pixels (or at the next whole scale) is not that.
  const BufferSize want{static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale))};
  const BufferSize last = buffers.back();
  EXPECT_LE(std::abs(last.width - want.width), 1)
      << last.width << "x" << last.height << " for " << width << "x" << height << " at " << scale;
  EXPECT_LE(std::abs(last.height - want.height), 1) << last.width << "x" << last.height;
}

}  // namespace
}  // namespace qlm::gtk::test
