#pragma once
// The admin app launched on the console, with short ways to drive the Doxy
// pane the way the console page, the video room and its sign-in would.
#include "portal/app/tests/shell_fixture.hpp"

#include <string>

namespace qlm::testing {

inline constexpr const char* doxyDomain = "doxy.example";
inline constexpr const char* roomAddress = "https://room.doxy.example/visit/42";
inline constexpr const char* signInAddress = "https://accounts.example/signin";

inline SecurityOrigin roomOrigin() { return {"https", "room.doxy.example", 0}; }

inline std::string showMessage(const std::string& address, double x, double y, double width, double height) {
  return R"({"v":1,"op":"show","url":")" + address + R"(","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(,"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) + "}";
}

inline NavigationAction mainFrameNavigation(const std::string& address) {
  NavigationAction action;
  action.url = url(address);
  action.targetFrame = FrameInfo{true, {}};
  return action;
}

class Console {
 public:
  explicit Console(const AppFlavor& flavor = AppFlavor::admin()) : shell(options(flavor)) {
    shell.app->setDoxyDomain(doxyDomain);
    shell.app->setGoogleSignInHosts({"accounts.example", "signin.example"});
    shell.launch();
    shell.showMain("/admin");
  }

  // The console posts on the pane's channel from its main frame.
  sim::PostResult post(const std::string& json) {
    auto result = shell.main().postMessage("qlmDoxyPane", ScriptBody::ofText(json), true, practiceOrigin());
    shell.sim.run();
    return result;
  }
  sim::PostResult show(double x = 10, double y = 20, double width = 300, double height = 200,
                       const std::string& address = roomAddress) {
    return post(showMessage(address, x, y, width, height));
  }

  std::shared_ptr<sim::SimWebView> pane() {
    return shell.app->doxyPaneHost() ? std::static_pointer_cast<sim::SimWebView>(shell.app->doxyPaneHost()->page())
                                     : nullptr;
  }
  std::shared_ptr<sim::SimWebViewOverlay> overlay() {
    auto page = pane();
    return page ? shell.mainWindow().overlayOf(*page) : nullptr;
  }
  // Shown over the console at `frame`.
  bool showsAt(const Rect& frame) {
    auto page = pane();
    auto laid = overlay();
    return page && laid && !page->isHidden() && laid->frame == frame;
  }

  // The room asks for a sign-in window (no address: it fills it itself).
  std::shared_ptr<sim::SimWebView> openSignIn(WindowFeatures features = {}) {
    NavigationAction action;
    action.sourceFrame = FrameInfo{true, roomOrigin()};
    return std::static_pointer_cast<sim::SimWebView>(pane()->requestNewWindow(action, features));
  }
  sim::SimWindow& lastWindow() { return *shell.sim.windows.windows.back(); }

  Shell shell;

 private:
  static LaunchOptions options(const AppFlavor& flavor) {
    LaunchOptions made;
    made.flavor = &flavor;
    made.launch = false;
    return made;
  }
};

// Where the default box (10, 20, 300, 200) sits in the 1180 × 820 window at 100 %.
inline constexpr Rect defaultFrame{10, 600, 300, 200};

}  // namespace qlm::testing
