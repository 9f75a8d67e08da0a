#include "portal/platform/linux/toolkit/gtk_application.hpp"

#include "portal/platform/linux/toolkit/gtk_menu_model.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace qlm::gtk {

namespace {
constexpr const char* shortcutsActionName = "qlm-shortcuts";

GtkWindow* keyWindowOf(const GtkShell& shell) {
  for (GtkWindow* window : shell.windows()) {
    if (gtk_window_is_active(window)) return window;
  }
  return shell.windows().empty() ? nullptr : shell.windows().front();
}
}  // namespace

GtkPortalApplication::GtkPortalApplication(GtkShell& shell) : shell_(shell) {}

GtkPortalApplication::~GtkPortalApplication() {
  setLogoutInhibitor(std::nullopt);
  clearMenu();
}

void GtkPortalApplication::setLogoutInhibitor(const std::optional<std::string>& reason) {
  if (inhibitCookie_ != 0) gtk_application_uninhibit(shell_.application(), inhibitCookie_);
  inhibitCookie_ = 0;
  if (!reason) return;
  GtkWindow* window = shell_.windows().empty() ? nullptr : shell_.windows().front();
  // 0 when no session manager answers: nothing to hold then.
  inhibitCookie_ =
      gtk_application_inhibit(shell_.application(), window, GTK_APPLICATION_INHIBIT_LOGOUT, reason->c_str());
}

void GtkPortalApplication::activate() {
  if (shell_.hidden()) shell_.setHidden(false);
  if (!shell_.windows().empty()) shell_.present(shell_.windows().front());
}

void GtkPortalApplication::terminate() {
  if (terminating_) return;
  auto finish = [this](bool agreed) {
    if (!agreed) return;
    terminating_ = true;
    g_application_quit(G_APPLICATION(shell_.application()));
  };
  if (auto delegate = delegate_.lock()) {
    delegate->applicationShouldTerminate(Once<bool>(finish, false));
  } else {
    finish(true);
  }
}

// The desktop's Keyboard Shortcuts window, under Help and on Ctrl+?: every
// menu item that has a key, menu by menu, as the menus show them.
void GtkPortalApplication::appendShortcutsItem(GMenu* helpMenu) {
  GtkApplication* app = shell_.application();
  shortcutsAction_ = linux_backend::GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(shortcutsActionName, nullptr));
  g_signal_connect(shortcutsAction_.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     static_cast<GtkPortalApplication*>(data)->showShortcutsWindow();
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(shortcutsAction_.get()));
  const std::string detailed = std::string("app.") + shortcutsActionName;
  const char* accels[] = {shortcutsWindowAccelerator, nullptr};
  gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
  auto part = linux_backend::GObjectPtr<GMenu>::adopt(g_menu_new());
  g_menu_append(part.get(), "Keyboard Shortcuts", detailed.c_str());
  g_menu_append_section(helpMenu, nullptr, G_MENU_MODEL(part.get()));
}

std::string GtkPortalApplication::shortcutsDescription() const {
  auto escaped = [](const std::string& text) {
    gchar* made = g_markup_escape_text(text.c_str(), -1);
    std::string out = made;
    g_free(made);
    return out;
  };
  std::string xml =
      "<interface><object class=\"GtkShortcutsWindow\" id=\"window\"><property name=\"modal\">1</property>"
      "<child><object class=\"GtkShortcutsSection\"><property name=\"section-name\">shortcuts</property>";
  std::string group;
  std::string groupTitle = "\x01";
  auto closeGroup = [&] {
    if (!group.empty()) xml += group + "</object></child>";
    group.clear();
  };
  auto add = [&](const std::string& menuTitle, const std::string& title, const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    if (menuTitle != groupTitle) {
      closeGroup();
      groupTitle = menuTitle;
      const char* name = menuTitle.empty() ? g_get_application_name() : menuTitle.c_str();
      group = "<child><object class=\"GtkShortcutsGroup\"><property name=\"title\">" +
              escaped(name != nullptr ? name : "") + "</property>";
    }
    std::string accelerators;
    for (const auto& each : keys) accelerators += (accelerators.empty() ? "" : " ") + each;
    group += "<child><object class=\"GtkShortcutsShortcut\"><property name=\"title\">" + escaped(title) +
             "</property><property name=\"accelerator\">" + escaped(accelerators) + "</property></object></child>";
  };
  for (const auto& entry : entries_) add(entry->menuTitle, entry->item.title, entry->accelerators);
  add("Help", "Keyboard Shortcuts", {shortcutsWindowAccelerator});
  closeGroup();
  return xml + "</object></child></object></interface>";
}

void GtkPortalApplication::showShortcutsWindow() {
  if (shortcutsWindow_ == nullptr) {
    const std::string xml = shortcutsDescription();
    GtkBuilder* builder = gtk_builder_new_from_string(xml.c_str(), static_cast<gssize>(xml.size()));
    shortcutsWindow_ = GTK_WINDOW(g_object_ref(gtk_builder_get_object(builder, "window")));
    g_object_unref(builder);
    gtk_window_set_hide_on_close(shortcutsWindow_, TRUE);
    gtk_window_set_title(shortcutsWindow_, "Keyboard Shortcuts");
  }
  gtk_window_set_transient_for(shortcutsWindow_, keyWindowOf(shell_));
  gtk_window_present(shortcutsWindow_);
}

void GtkPortalApplication::clearMenu() {
  if (shortcutsAction_) {
    g_action_map_remove_action(G_ACTION_MAP(shell_.application()), shortcutsActionName);
    shortcutsAction_.reset();
  }
  if (shortcutsWindow_ != nullptr) {
    gtk_window_destroy(shortcutsWindow_);
    g_object_unref(shortcutsWindow_);
    shortcutsWindow_ = nullptr;
  }
  for (const auto& entry : entries_) {
    g_action_map_remove_action(G_ACTION_MAP(shell_.application()), entry->actionName.c_str());
  }
  entries_.clear();
  menuBar_.reset();
}

void GtkPortalApplication::setMainMenu(const std::vector<Menu>& menus, std::weak_ptr<MenuTarget> target) {
  clearMenu();
  target_ = std::move(target);
  GtkApplication* app = shell_.application();
  menuBar_ = linux_backend::GObjectPtr<GMenu>::adopt(g_menu_new());
  for (const Menu& menu : menus) {
    auto submenu = linux_backend::GObjectPtr<GMenu>::adopt(g_menu_new());
    for (const auto& section : menuSections(menu.items)) {
      auto part = linux_backend::GObjectPtr<GMenu>::adopt(g_menu_new());
      for (const MenuItem* item : section) {
        if (!item->action) continue;
        auto entry = std::make_unique<Entry>();
        entry->item = *item;
        entry->menuTitle = menu.title;
        entry->actionName = "qlm-menu-" + std::to_string(entries_.size());
        entry->action =
            linux_backend::GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(entry->actionName.c_str(), nullptr));
        g_signal_connect(entry->action.get(), "activate", G_CALLBACK(&GtkPortalApplication::activated), entry.get());
        g_object_set_data(G_OBJECT(entry->action.get()), "qlm-app", this);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(entry->action.get()));
        const std::string detailed = "app." + entry->actionName;
        const std::string label = literalLabel(item->title);
        auto shown = linux_backend::GObjectPtr<GMenuItem>::adopt(g_menu_item_new(label.c_str(), detailed.c_str()));
        const std::vector<std::string> keys = acceleratorsFor(*item);
        if (!keys.empty() && acceleratorShownOnly(*item->action)) {
          g_menu_item_set_attribute(shown.get(), "accel", "s", keys.front().c_str());
        } else if (!keys.empty()) {
          std::vector<const char*> accels;
          for (const auto& each : keys) accels.push_back(each.c_str());
          accels.push_back(nullptr);
          gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
        }
        entry->accelerators = keys;
        g_menu_append_item(part.get(), shown.get());
        entries_.push_back(std::move(entry));
      }
      g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(part.get()));
    }
    if (menu.role == MenuRole::help) appendShortcutsItem(submenu.get());
    // The application menu has no title of its own: it carries the app's name.
    const char* title = menu.title.empty() ? g_get_application_name() : menu.title.c_str();
    const std::string shownTitle = mnemonicTitle(title != nullptr ? title : "");
    g_menu_append_submenu(menuBar_.get(), shownTitle.c_str(), G_MENU_MODEL(submenu.get()));
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(menuBar_.get()));
  showMenuBarInOpenWindows();
  refreshEnabledItems();
}

// A window realized before the menu bar was set has none: GTK takes the
// application's bar into a window when it is realized or when the desktop's
// gtk-shell-shows-menubar setting changes, and builds it when show-menubar
// changes. Both are told again here. (Where the desktop draws the
// application menu itself, GTK still shows none in the window.)
void GtkPortalApplication::showMenuBarInOpenWindows() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) g_object_notify(G_OBJECT(settings), "gtk-shell-shows-menubar");
  for (GtkWindow* window : shell_.windows()) {
    if (!GTK_IS_APPLICATION_WINDOW(window)) continue;
    auto* withMenus = GTK_APPLICATION_WINDOW(window);
    if (!gtk_application_window_get_show_menubar(withMenus)) continue;
    gtk_application_window_set_show_menubar(withMenus, FALSE);
    gtk_application_window_set_show_menubar(withMenus, TRUE);
  }
}

void GtkPortalApplication::refreshEnabledItems() {
  auto target = target_.lock();
  for (const auto& entry : entries_) {
    // Standard items need no target; with one, it decides (the lock turns most off).
    bool enabled = target ? target->validateMenuItem(entry->item) : isStandardMenuAction(*entry->item.action);
    g_simple_action_set_enabled(entry->action.get(), enabled);
  }
}

std::optional<std::string> GtkPortalApplication::actionNameOf(const std::string& menuTitle,
                                                              const std::string& itemTitle) const {
  for (const auto& entry : entries_) {
    if (entry->menuTitle == menuTitle && entry->item.title == itemTitle) return entry->actionName;
  }
  return std::nullopt;
}

void GtkPortalApplication::activated(GSimpleAction* action, GVariant*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  auto* self = static_cast<GtkPortalApplication*>(g_object_get_data(G_OBJECT(action), "qlm-app"));
  MenuItem item = entry->item;  // the target may rebuild the menu
  self->perform(item);
}

void GtkPortalApplication::perform(const MenuItem& item) {
  if (!item.action) return;
  auto target = target_.lock();
  if (isStandardMenuAction(*item.action)) {
    if (!target || target->validateMenuItem(item)) performStandard(*item.action);
    return;
  }
  if (!target || !target->validateMenuItem(item)) return;
  target->performMenuAction(item);
}

namespace {
GtkWindow* keyWindow(const GtkShell& shell) {
  for (GtkWindow* window : shell.windows()) {
    if (gtk_window_is_active(window)) return window;
  }
  return nullptr;
}

// The focused widget, or its web view when the focus is inside one.
void editFocused(const GtkShell& shell, const char* webCommand, const char* widgetAction) {
  GtkWindow* window = keyWindow(shell);
  if (window == nullptr) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  for (GtkWidget* widget = focus; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
      webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), webCommand);
      return;
    }
  }
  if (focus != nullptr) gtk_widget_activate_action(focus, widgetAction, nullptr);
}
}  // namespace

void GtkPortalApplication::performStandard(MenuAction action) {
  GtkWindow* key = keyWindow(shell_);
  switch (action) {
    case MenuAction::hide: hide(); break;
    case MenuAction::hideOtherApplications: break;  // a desktop matter on Linux, not an app's
    case MenuAction::unhideAllApplications: unhide(); break;
    case MenuAction::terminate: terminate(); break;
    case MenuAction::performClose:
      if (key != nullptr) gtk_window_close(key);
      break;
    case MenuAction::undo: editFocused(shell_, WEBKIT_EDITING_COMMAND_UNDO, "text.undo"); break;
    case MenuAction::redo: editFocused(shell_, WEBKIT_EDITING_COMMAND_REDO, "text.redo"); break;
    case MenuAction::cut: editFocused(shell_, WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"); break;
    case MenuAction::copy: editFocused(shell_, WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"); break;
    case MenuAction::paste: editFocused(shell_, WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"); break;
    case MenuAction::selectAll: editFocused(shell_, WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"); break;
    case MenuAction::performMiniaturize:
      if (key != nullptr) gtk_window_minimize(key);
      break;
    case MenuAction::performZoom:
      if (key != nullptr) {
        if (gtk_window_is_maximized(key)) {
          gtk_window_unmaximize(key);
        } else {
          gtk_window_maximize(key);
        }
      }
      break;
    case MenuAction::arrangeInFront:
      // To the front, not back on screen: a closed or hidden window stays so.
      for (GtkWindow* window : shell_.windows()) {
        if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
      }
      if (key != nullptr) gtk_window_present(key);
      break;
    default: break;
  }
}

}  // namespace qlm::gtk
