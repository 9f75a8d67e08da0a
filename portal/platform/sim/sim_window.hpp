#pragma once
// Simulated windows: their sheets, covers and focus, and drivers for the user.
#include "portal/platform/window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::sim {

class SimWindowSystem;

class SimSheet : public Sheet {
 public:
  enum class Kind { alert, openPanel, savePanel, print };
  bool isShowing() const override { return showing; }
  void end(long code) override;

  // Drivers: the user answers.
  void pressButton(std::size_t index, std::optional<std::string> fieldText = std::nullopt);
  void chooseFiles(std::vector<Url> urls);
  void chooseSaveDestination(std::optional<Url> url);

  Kind kind = Kind::alert;
  AlertSpec alert;
  OpenPanelParameters openParameters;
  SavePanelSpec savePanel;
  bool showing = true;
  std::optional<long> endedWith;

  Once<AlertResponse> alertAnswer;
  Once<FileChoice> openAnswer;
  Once<std::optional<Url>> saveAnswer;
};

class SimLockOverlayView : public LockOverlayView {
 public:
  SimLockOverlayView(LockCoverLook coverLook, LockCoverEvents coverEvents)
      : look(std::move(coverLook)), events(std::move(coverEvents)) {}
  void makeFirstResponder() override { firstResponder = true; }
  void remove() override { removed = true; }

  // Drivers: only a cover still up reacts.
  void pressKey(std::uint16_t keyCode);
  void pressUnlock();

  LockCoverLook look;
  LockCoverEvents events;
  bool firstResponder = false;
  bool removed = false;
};

class SimWebViewOverlay : public WebViewOverlay {
 public:
  SimWebViewOverlay(std::weak_ptr<WebView> overlaid, const WebView* under) : page(std::move(overlaid)), below(under) {}
  void setFrame(const Rect& value) override {
    if (removed) return;
    frame = value;
    frames.push_back(value);
  }
  void remove() override { removed = true; }

  std::weak_ptr<WebView> page;
  const WebView* below;
  Rect frame;
  // Every frame set, in order.
  std::vector<Rect> frames;
  bool removed = false;
};

class SimWindow : public Window, public std::enable_shared_from_this<SimWindow> {
 public:
  SimWindow(SimWindowSystem& system, WindowSpec requested, std::shared_ptr<WebView> content)
      : windowSpec(std::move(requested)), page(std::move(content)), system_(system) {}

  void setDelegate(std::weak_ptr<WindowDelegate> value) override { delegate = value; }
  void center() override { centered = true; }
  void setTitle(const std::string& title) override { windowSpec.title = title; }
  void makeKeyAndOrderFront() override;
  bool isKey() const override;
  void orderOut() override { orderedOut = true; }
  void close() override;
  bool isMiniaturized() const override { return miniaturized; }
  // A change is announced to the window system, as the system's notifications do.
  void miniaturize() override;
  void deminiaturize() override;
  std::optional<Size> screenVisibleSize() const override { return screen; }
  // The window's content size lives in its requested shape, windowSpec.
  void setContentSize(Size size) override {
    windowSpec.contentSize = size;
    ++contentSizeChanges;
  }
  void makeFirstResponder(WebView& webView) override { firstResponder = &webView; }
  void centerOn(const Window& other) override { centredOn = &other; }
  Size contentBounds() const override { return windowSpec.contentSize; }
  std::shared_ptr<WebViewOverlay> addWebViewOverlay(const std::shared_ptr<WebView>& overlaid,
                                                    const WebView& below) override;
  bool hasAttachedSheet() const override;
  void endAttachedSheet(long code) override;
  std::shared_ptr<Sheet> presentAlertSheet(const AlertSpec& alert, Once<AlertResponse> answer) override;
  std::shared_ptr<Sheet> presentOpenPanel(const OpenPanelParameters& parameters, Once<FileChoice> answer) override;
  std::shared_ptr<Sheet> presentSavePanel(const SavePanelSpec& panel, Once<std::optional<Url>> answer) override;
  std::shared_ptr<LockOverlayView> addLockCover(const LockCoverLook& look, LockCoverEvents events) override;
  // A page's print dialog on this window, until the user or the app ends it.
  std::shared_ptr<SimSheet> presentPrintSheet();

  // Drivers: the user presses the close button.
  void userCloses();

  // The sheet showing now, if any.
  std::shared_ptr<SimSheet> sheet() const;
  // The cover still up, if any.
  std::shared_ptr<SimLockOverlayView> cover() const;
  // The overlay of `overlaid` still in the window, if any.
  std::shared_ptr<SimWebViewOverlay> overlayOf(const WebView& overlaid) const;

  WindowSpec windowSpec;
  std::shared_ptr<WebView> page;
  std::weak_ptr<WindowDelegate> delegate;
  bool centered = false;
  bool front = false;
  bool orderedOut = false;
  bool closed = false;
  bool miniaturized = false;
  int contentSizeChanges = 0;
  std::optional<Size> screen = Size{1440, 900};
  WebView* firstResponder = nullptr;
  const Window* centredOn = nullptr;
  std::vector<std::shared_ptr<SimWebViewOverlay>> overlays;
  std::vector<std::shared_ptr<SimSheet>> sheets;
  std::vector<std::shared_ptr<SimLockOverlayView>> covers;

 private:
  std::shared_ptr<SimSheet> attach(std::shared_ptr<SimSheet> sheet);
  SimWindowSystem& system_;
};

class SimWindowSystem : public WindowSystem {
 public:
  std::shared_ptr<Window> makeWindow(const WindowSpec& windowSpec, const std::shared_ptr<WebView>& page) override;
  std::optional<Size> mainScreenVisibleSize() const override { return mainScreen; }
  void setAutomaticWindowTabbing(bool allowed) override { automaticTabbing = allowed; }

  std::vector<std::shared_ptr<SimWindow>> windows;
  // Set by the platform: a window was minimized (true) or restored (false).
  std::function<void(const SimWindow&, bool miniaturized)> miniaturizeChanged;
  std::weak_ptr<SimWindow> keyWindow;
  std::optional<Size> mainScreen = Size{1440, 900};
  bool automaticTabbing = true;
};

}  // namespace qlm::sim
