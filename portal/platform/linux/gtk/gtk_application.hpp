#pragma once
// The running GtkApplication as the app's Application: hiding, activation,
// quitting and the menu bar built from the app's menu data (GMenu + GActions).
#include "portal/platform/application.hpp"
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/gtk/gtk_shell.hpp"

#include <memory>
#include <string>
#include <vector>

typedef struct _GMenu GMenu;
typedef struct _GSimpleAction GSimpleAction;

namespace qlm::gtk {

class GtkPortalApplication : public Application {
 public:
  explicit GtkPortalApplication(GtkShell& shell);
  ~GtkPortalApplication() override;
  GtkPortalApplication(const GtkPortalApplication&) = delete;
  GtkPortalApplication& operator=(const GtkPortalApplication&) = delete;

  void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override { delegate_ = std::move(delegate); }
  void hide() override { shell_.setHidden(true); }
  void unhide() override { shell_.setHidden(false); }
  bool isHidden() const override { return shell_.hidden(); }
  bool isActive() const override { return shell_.active(); }
  void activate() override;
  void setRegularActivationPolicy() override {}
  void terminate() override;
  void setMainMenu(const std::vector<Menu>& menus, std::weak_ptr<MenuTarget> target) override;
  // The actions' enabled states, which the menu bar, the shortcuts and the
  // accessibility tree read; every activation still asks again before it runs.
  void validateMenuItems() override { refreshEnabledItems(); }
  void setDockMenuProvider(std::weak_ptr<DockMenuProvider> provider) override { dockProvider_ = std::move(provider); }
  // GtkApplication's log-out inhibitor, which the session manager asks about.
  void setLogoutInhibitor(const std::optional<std::string>& reason) override;
  bool inhibitsLogout() const { return inhibitCookie_ != 0; }

  // The rendered menu bar and the action name of an item ("app.<name>"), for
  // the desktop's own use and the tests.
  GMenu* menuBar() const { return menuBar_.get(); }
  // The Keyboard Shortcuts window (Ctrl+?), made when first asked for.
  void showShortcutsWindow();
  GtkWindow* shortcutsWindow() const { return shortcutsWindow_; }
  std::optional<std::string> actionNameOf(const std::string& menuTitle, const std::string& itemTitle) const;

 private:
  // Re-asks the target which items are enabled.
  void refreshEnabledItems();
  void showMenuBarInOpenWindows();
  struct Entry {
    MenuItem item;
    std::string actionName;
    linux_backend::GObjectPtr<GSimpleAction> action;
    std::string menuTitle;
    std::vector<std::string> accelerators;  // the first one shown in the menu
  };
  static void activated(GSimpleAction* action, GVariant* parameter, gpointer data);
  void perform(const MenuItem& item);
  void performStandard(MenuAction action);
  void clearMenu();
  void appendShortcutsItem(GMenu* helpMenu);
  std::string shortcutsDescription() const;

  GtkShell& shell_;
  std::weak_ptr<ApplicationDelegate> delegate_;
  std::weak_ptr<MenuTarget> target_;
  std::weak_ptr<DockMenuProvider> dockProvider_;
  std::vector<std::unique_ptr<Entry>> entries_;
  linux_backend::GObjectPtr<GMenu> menuBar_;
  linux_backend::GObjectPtr<GSimpleAction> shortcutsAction_;
  GtkWindow* shortcutsWindow_ = nullptr;
  bool terminating_ = false;
  unsigned inhibitCookie_ = 0;
};

}  // namespace qlm::gtk
