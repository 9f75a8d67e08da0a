#pragma once
// Windows, their sheets and the lock cover. All calls on the main thread.
#include "portal/core/site_values.hpp"
#include "portal/core/url.hpp"
#include "portal/platform/lock_cover.hpp"
#include "portal/platform/once.hpp"
#include "portal/platform/ui_delegate.hpp"
#include "portal/platform/web_types.hpp"
#include "portal/platform/web_view_overlay.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm {

class WebView;
class Window;

inline constexpr long alertFirstButtonReturn = 1000;
inline constexpr long alertSecondButtonReturn = 1001;
// The code a sheet ended by the app (the lock) answers.
inline constexpr long sheetCancelReturn = 0;

struct AlertTextField {
  std::string text;
  double width = 260;
  double height = 24;
};

struct AlertSpec {
  std::string messageText;
  std::string informativeText;
  std::vector<std::string> buttons;
  // A single-line field, the alert's first responder.
  std::optional<AlertTextField> textField;
};

struct AlertResponse {
  long code = sheetCancelReturn;
  // The field's text at the end, when the alert had a field.
  std::optional<std::string> fieldText;
};

struct SavePanelSpec {
  std::string nameField;
  bool canCreateDirectories = true;
  bool showsExtension = true;
};

// A sheet on a window (alert or panel) while it is up.
class Sheet {
 public:
  virtual ~Sheet() = default;
  virtual bool isShowing() const = 0;
  // Ends it as if answered with `code` (panels: cancelled).
  virtual void end(long code) = 0;
};

struct WindowSpec {
  std::string title;
  Size contentSize;
  std::optional<Size> minimumSize;
  // A frame saved under this name by an earlier run replaces the centred one.
  std::optional<std::string> frameAutosaveName;
  std::optional<Colour> lightBackground;
  std::optional<Colour> darkBackground;
  // Linux has no menu bar of the screen: each window shows the app's, above
  // its content. A small window whose page asked for its size goes without.
  bool showsMenuBar = true;
};

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // The user asked to close; false keeps the window.
  virtual bool windowShouldClose(Window& window) = 0;
  // The window is closing, by the user or by the app.
  virtual void windowWillClose(Window& window) = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void setDelegate(std::weak_ptr<WindowDelegate> delegate) = 0;
  // The app centres a new window right after making it; a frame restored
  // from the window's autosave name wins over the centred one.
  virtual void center() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void makeKeyAndOrderFront() = 0;
  virtual bool isKey() const = 0;
  virtual void orderOut() = 0;
  // Closes without asking; the delegate hears windowWillClose.
  virtual void close() = 0;
  virtual bool isMiniaturized() const = 0;
  virtual void miniaturize() = 0;
  virtual void deminiaturize() = 0;
  // The visible size of the screen the window is on, when it is on one.
  virtual std::optional<Size> screenVisibleSize() const = 0;
  // The content's new size; before the window is first shown, the size it opens with.
  virtual void setContentSize(Size size) = 0;
  virtual void makeFirstResponder(WebView& webView) = 0;
  // Places the window so that its centre is on `other`'s centre; on the
  // screen's centre when `other` is not on a screen.
  virtual void centerOn(const Window& other) = 0;

  // The size of the content view, in points.
  virtual Size contentBounds() const = 0;
  // Lays `page` over `below`, a web view already in this window's content,
  // and under the lock cover. It starts with a zero frame; its hidden state
  // is the page's own.
  virtual std::shared_ptr<WebViewOverlay> addWebViewOverlay(const std::shared_ptr<WebView>& page,
                                                            const WebView& below) = 0;

  virtual bool hasAttachedSheet() const = 0;
  virtual void endAttachedSheet(long code) = 0;
  // Each answer comes once, on the main thread, when the sheet ends. The
  // backend keeps the sheet alive while it is up: the app holds panels weakly.
  virtual std::shared_ptr<Sheet> presentAlertSheet(const AlertSpec& alert, Once<AlertResponse> answer) = 0;
  virtual std::shared_ptr<Sheet> presentOpenPanel(const OpenPanelParameters& parameters, Once<FileChoice> answer) = 0;
  virtual std::shared_ptr<Sheet> presentSavePanel(const SavePanelSpec& panel, Once<std::optional<Url>> answer) = 0;

  // A cover over the whole content, above everything else in it.
  virtual std::shared_ptr<LockOverlayView> addLockCover(const LockCoverLook& look, LockCoverEvents events) = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // A titled, closable, miniaturizable, resizable window whose content is `page`.
  virtual std::shared_ptr<Window> makeWindow(const WindowSpec& windowSpec, const std::shared_ptr<WebView>& page) = 0;
  virtual std::optional<Size> mainScreenVisibleSize() const = 0;
  virtual void setAutomaticWindowTabbing(bool allowed) = 0;
};

}  // namespace qlm
