#pragma once
// The app's windows on GTK 4: a GtkApplicationWindow (so the menu bar shows)
// whose content is the page under an overlay for the lock cover, sheets
// modal to it, and its minimized state.
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/desktop/gtk_colour_scheme.hpp"
#include "portal/platform/linux/toolkit/gtk_lock_cover.hpp"
#include "portal/platform/linux/toolkit/gtk_shell.hpp"
#include "portal/platform/linux/toolkit/gtk_sheets.hpp"
#include "portal/platform/linux/keys/password_prompt.hpp"
#include "portal/platform/linux/toolkit/widget_css.hpp"
#include "portal/platform/window.hpp"

#include <functional>
#include <memory>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkSurface GdkSurface;
typedef struct _WebKitWebView WebKitWebView;

namespace qlm::gtk {

class GtkWebView;

// What a window's default size holds over its content: the menu bar and a
// title bar GTK draws itself (client-side decorations, once realized).
int decorationHeight(GtkWindow* window);

class GtkPortalWindow : public Window, public std::enable_shared_from_this<GtkPortalWindow> {
 public:
  GtkPortalWindow(GtkShell& shell, const WindowSpec& windowSpec, std::shared_ptr<GtkWebView> page);
  ~GtkPortalWindow() override;
  GtkPortalWindow(const GtkPortalWindow&) = delete;
  GtkPortalWindow& operator=(const GtkPortalWindow&) = delete;
  void attach();

  void setDelegate(std::weak_ptr<WindowDelegate> delegate) override { delegate_ = std::move(delegate); }
  void center() override {}  // the desktop places new windows
  void setTitle(const std::string& title) override;
  void makeKeyAndOrderFront() override;
  bool isKey() const override;
  void orderOut() override;
  void close() override;
  // The desktop minimized the shown window (the app's own hide is not a minimize).
  bool isMiniaturized() const override;
  void miniaturize() override;
  void deminiaturize() override;
  std::optional<Size> screenVisibleSize() const override;
  void setContentSize(Size size) override;
  void makeFirstResponder(WebView& webView) override;
  // GTK cannot place a window: it stays with `other` (transient for it) and
  // the desktop places it, most centre it on `other`.
  void centerOn(const Window& other) override;
  Size contentBounds() const override;
  std::shared_ptr<WebViewOverlay> addWebViewOverlay(const std::shared_ptr<WebView>& page,
                                                    const WebView& below) override;
  bool hasAttachedSheet() const override;
  void endAttachedSheet(long code) override;
  std::shared_ptr<Sheet> presentAlertSheet(const AlertSpec& alert, Once<AlertResponse> answer) override;
  std::shared_ptr<Sheet> presentOpenPanel(const OpenPanelParameters& parameters, Once<FileChoice> answer) override;
  std::shared_ptr<Sheet> presentSavePanel(const SavePanelSpec& panel, Once<std::optional<Url>> answer) override;
  std::shared_ptr<LockOverlayView> addLockCover(const LockCoverLook& look, LockCoverEvents events) override;
  // The print dialog for `view`'s page as a sheet of this window.
  std::shared_ptr<GtkSheet> presentPrintSheet(WebKitWebView* view);

  GtkWindow* gtkWindow() const { return window_.get(); }
  // The background of the content for the desktop's colour scheme now.
  void applyBackground(bool dark);
  bool closed() const { return closed_; }
  // The cover still up, if any.
  std::shared_ptr<GtkLockCover> cover() const;
  // The sheet showing now, if any.
  std::shared_ptr<GtkSheet> sheet() const;
  // Called on the main thread when the desktop minimizes or restores the window.
  std::function<void(bool minimized)> onMinimizedChanged;

 private:
  static gboolean closeRequested(GtkWindow* window, gpointer data);
  static void realized(GtkWidget* widget, gpointer data);
  static void stateChanged(GdkSurface* surface, GParamSpec* property, gpointer data);
  std::shared_ptr<GtkSheet> attachSheet(std::shared_ptr<GtkSheet> sheet);
  void watchSurface();
  void unwatchSurface();
  void applyContentSize(Size size);
  void present();
  void saveFrame();
  // Tells the shell whether a cover is up here, and keeps F10 from opening
  // the menu bar over it.
  void coversChanged();

  GtkShell& shell_;
  WindowSpec spec_;
  std::shared_ptr<GtkWebView> page_;
  linux_backend::GObjectPtr<GtkWindow> window_;
  GtkOverlay* overlay_ = nullptr;  // owned by the window
  GdkSurface* surface_ = nullptr;  // the window's, watched while realized
  std::unique_ptr<WidgetCss> css_;  // only with a background of its own
  std::weak_ptr<WindowDelegate> delegate_;
  std::vector<std::shared_ptr<GtkSheet>> sheets_;
  std::vector<std::shared_ptr<GtkLockCover>> covers_;
  bool closed_ = false;
  bool minimized_ = false;
  Size contentSize_;          // as last asked for
  int decorationHeight_ = 0;  // of the menu bar and a title bar GTK draws, over the page
};

class GtkPortalWindowSystem : public WindowSystem, public PasswordPrompter {
 public:
  explicit GtkPortalWindowSystem(GtkShell& shell) : shell_(shell) {}
  std::shared_ptr<Window> makeWindow(const WindowSpec& windowSpec, const std::shared_ptr<WebView>& page) override;
  std::optional<Size> mainScreenVisibleSize() const override;
  void setAutomaticWindowTabbing(bool) override {}  // GTK windows have no tabs

  // On the cover of the key window (else the first window with a cover);
  // with no cover up, in a small dialog of its own.
  void askPassword(const std::string& reason, PasswordAnswer answer) override;
  void passwordRefused() override;

  const std::vector<std::weak_ptr<GtkPortalWindow>>& windows() const { return windows_; }

 private:
  GtkShell& shell_;
  std::vector<std::weak_ptr<GtkPortalWindow>> windows_;
  // Made with the first window, once the toolkit runs.
  std::unique_ptr<ColourScheme> colourScheme_;
};

}  // namespace qlm::gtk
