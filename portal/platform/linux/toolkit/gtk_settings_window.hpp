#pragma once
// The settings window on GTK 4 and libadwaita: a header with the app's icon,
// name and flavor, a view switcher over four preferences pages, each page
// drawn from `settingsForm` and redrawn when the model announces a change;
// and the About panel (GtkAboutDialog).
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/toolkit/gtk_shell.hpp"
#include "portal/platform/application.hpp"
#include "portal/platform/settings_window.hpp"
#include "portal/settings/settings_form.hpp"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _AdwViewStack AdwViewStack;
typedef struct _AdwDialog AdwDialog;

namespace qlm::gtk {

class GtkSettingsWindow : public SettingsWindow {
 public:
  // Its links open through `opener`, as every outside address of the app does.
  GtkSettingsWindow(GtkShell& shell, SystemOpener& opener, const SettingsWindowShape& shape,
                    std::shared_ptr<AppSettingsModel> model, std::function<void()> becameKey,
                    const std::optional<std::string>& iconPath);
  ~GtkSettingsWindow() override;
  GtkSettingsWindow(const GtkSettingsWindow&) = delete;
  GtkSettingsWindow& operator=(const GtkSettingsWindow&) = delete;

  void center() override {}  // the desktop places new windows
  void makeKeyAndOrderFront() override;
  void orderOut() override;
  bool isVisible() const override;
  void close() override;
  // Positions are the desktop's: a frame is the window's size at (0, 0).
  SettingsFrame frame() const override;
  SettingsFrame frameForContentSize(Size size) const override;
  void setFrame(const SettingsFrame& next, bool animate) override;

  GtkWindow* gtkWindow() const { return window_.get(); }
  // The forget question while it is up.
  AdwDialog* question() const { return question_; }
  // Draws what changed now instead of at the next idle moment.
  void redrawNow();

  struct Binding;

 private:
  struct TabView {
    SettingsTab tab = SettingsTab::general;
    GtkWidget* page = nullptr;  // AdwPreferencesPage
    std::vector<GtkWidget*> groups;
    SettingsForm shown;
    // One control per row, in the form's order (null where a row has none).
    std::vector<std::vector<GtkWidget*>> controls;
  };
  static void activeChanged(GtkWindow* window, GParamSpec* property, gpointer data);
  static void visibleTabChanged(AdwViewStack* stack, GParamSpec* property, gpointer data);
  static gboolean redrawWhenIdle(gpointer data);
  void scheduleRedraw();
  void fitFrame();
  void buildTab(TabView& view, SettingsForm form);
  void updateTab(TabView& view, SettingsForm form);
  GtkWidget* makeRow(TabView& view, std::size_t section, std::size_t row, const SettingsRow& shown,
                     GtkWidget** control);
  GtkWidget* makeAbout();
  void act(const Binding& binding, std::optional<bool> on, std::optional<std::size_t> chosen);
  void ask(const ForgetSignInQuestion& question, const Binding& binding);

  GtkShell& shell_;
  SystemOpener& opener_;
  std::shared_ptr<AppSettingsModel> model_;
  std::function<void()> becameKey_;
  SettingsWindowShape shape_;
  linux_backend::GObjectPtr<GtkWindow> window_;
  GtkWidget* stack_ = nullptr;
  GtkWidget* frame_ = nullptr;
  GtkWidget* content_ = nullptr;
  AdwDialog* question_ = nullptr;  // owned by the window it is shown in
  std::array<TabView, 3> tabs_;
  std::deque<std::unique_ptr<Binding>> bindings_;
  unsigned idle_ = 0;
  bool updating_ = false;
  bool wasActive_ = false;
  int width_ = 0;
  int height_ = 0;
};

class GtkSettingsWindowSystem : public SettingsWindowSystem {
 public:
  GtkSettingsWindowSystem(GtkShell& shell, SystemOpener& opener, std::optional<std::string> iconPath)
      : shell_(shell), opener_(opener), iconPath_(std::move(iconPath)) {}
  ~GtkSettingsWindowSystem() override;
  GtkSettingsWindowSystem(const GtkSettingsWindowSystem&) = delete;
  GtkSettingsWindowSystem& operator=(const GtkSettingsWindowSystem&) = delete;

  std::shared_ptr<SettingsWindow> makeSettingsWindow(const SettingsWindowShape& shape,
                                                     std::shared_ptr<AppSettingsModel> model,
                                                     std::function<void()> becameKey) override;
  // One panel, brought to the front again when it is already open; one of
  // the app's windows, so it hides with the app and stays off under the lock.
  void showAboutPanel(const AboutPanelOptions& options) override;
  void orderOutAboutPanel() override;

  GtkWindow* aboutPanel() const { return about_.get(); }

 private:
  GtkShell& shell_;
  SystemOpener& opener_;
  std::optional<std::string> iconPath_;
  linux_backend::GObjectPtr<GtkWindow> about_;
  // The panel's website as a link button, in place of the dialog's own label
  // (owned by the panel).
  GtkWidget* website_ = nullptr;
  void showWebsite(const std::string& address, const std::string& text);
};

}  // namespace qlm::gtk
