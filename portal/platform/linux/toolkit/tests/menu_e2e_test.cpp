// The menu bar rendered as GTK's menu model and driven through its actions,
// as the menu bar and the keyboard shortcuts drive it.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qlm::gtk::test {
namespace {

struct RecordingTarget : MenuTarget {
  void performMenuAction(const MenuItem& item) override { performed.push_back(item.title); }
  bool validateMenuItem(const MenuItem& item) override {
    ++validations;
    return item.title != "Search…" || searchAllowed;
  }
  std::vector<std::string> performed;
  bool searchAllowed = false;
  int validations = 0;
};

struct RefusingDelegate : ApplicationDelegate {
  void applicationShouldTerminate(Once<bool> reply) override {
    ++asked;
    reply(false);
  }
  int asked = 0;
};

MenuItem item(const std::string& title, MenuAction action, std::optional<KeyEquivalent> key = std::nullopt) {
  MenuItem made;
  made.title = title;
  made.action = action;
  made.keyEquivalent = std::move(key);
  return made;
}

std::vector<Menu> sampleMenus() {
  MenuItem services;
  services.title = "Services";
  services.submenuRole = MenuRole::services;
  MenuItem newItem = item("New…", MenuAction::runPageCommand, KeyEquivalent{"n"});
  newItem.representedObject = "new";
  return {
      Menu{"",
           {item("About Quellmoor", MenuAction::showAbout), MenuItem::separatorItem(),
            item("Settings…", MenuAction::openAppSettings, KeyEquivalent{","}), MenuItem::separatorItem(), services,
            MenuItem::separatorItem(), item("Quit Quellmoor", MenuAction::terminate, KeyEquivalent{"q"})}},
      Menu{"File",
           {newItem, item("Search…", MenuAction::runPageCommand, KeyEquivalent{"k"}), MenuItem::separatorItem(),
            item("Close Window", MenuAction::performClose, KeyEquivalent{"w"})}},
      Menu{"Edit",
           {item("Redo", MenuAction::redo, KeyEquivalent{"Z"}), item("Copy", MenuAction::copy, KeyEquivalent{"c"})}},
  };
}

std::string labelOf(GMenuModel* model, int index) {
  char* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) return {};
  std::string text = label;
  g_free(label);
  return text;
}

// The labels of a submenu, section by section.
std::vector<std::vector<std::string>> sectionsOf(GMenuModel* submenu) {
  std::vector<std::vector<std::string>> sections;
  for (int index = 0; index < g_menu_model_get_n_items(submenu); ++index) {
    GMenuModel* section = g_menu_model_get_item_link(submenu, index, G_MENU_LINK_SECTION);
    std::vector<std::string> labels;
    for (int entry = 0; entry < g_menu_model_get_n_items(section); ++entry) labels.push_back(labelOf(section, entry));
    g_object_unref(section);
    sections.push_back(labels);
  }
  return sections;
}

class MenuE2e : public GtkE2eTest {};

TEST_F(MenuE2e, TheMenuBarShowsEveryMenuWithItsSectionsAndTheAppsNameOnTheApplicationMenu) {
  g_set_application_name("Quellmoor");
  auto target = std::make_shared<RecordingTarget>();
  auto& app = platform->gtkApplication();
  app.setMainMenu(sampleMenus(), target);
  auto* bar = G_MENU_MODEL(app.menuBar());
  ASSERT_EQ(g_menu_model_get_n_items(bar), 3);
  EXPECT_EQ(labelOf(bar, 0), "_Quellmoor") << "Alt and the first letter open each menu";
  EXPECT_EQ(labelOf(bar, 1), "_File");
  GMenuModel* appMenu = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU);
  EXPECT_EQ(sectionsOf(appMenu),
            (std::vector<std::vector<std::string>>{{"About Quellmoor"}, {"Settings…"}, {"Quit Quellmoor"}}))
      << "no Services menu and no empty section on Linux";
  g_object_unref(appMenu);
  EXPECT_EQ(gtk_application_get_menubar(application), bar);
}

TEST_F(MenuE2e, ShortcutsUseControlAndEditingKeysStayWithTheFocusedWidget) {
  auto target = std::make_shared<RecordingTarget>();
  auto& app = platform->gtkApplication();
  app.setMainMenu(sampleMenus(), target);
  struct Case {
    const char* menu;
    const char* item;
    std::vector<std::string> accels;
  };
  const Case cases[] = {
      {"", "Settings…", {"<Control>comma"}},
      {"", "Quit Quellmoor", {"<Control>q"}},
      {"File", "New…", {"<Control>n"}},
      {"", "About Quellmoor", {}},
      {"Edit", "Copy", {}},
      {"Edit", "Redo", {}},
  };
  for (const auto& row : cases) {
    auto name = app.actionNameOf(row.menu, row.item);
    ASSERT_TRUE(name) << row.item;
    char** accels = gtk_application_get_accels_for_action(application, ("app." + *name).c_str());
    std::vector<std::string> got;
    for (char** each = accels; *each != nullptr; ++each) got.emplace_back(*each);
    g_strfreev(accels);
    EXPECT_EQ(got, row.accels) << row.item;
  }
}

TEST_F(MenuE2e, ActivatingAnItemReachesTheTargetOnlyWhileItValidates) {
  auto target = std::make_shared<RecordingTarget>();
  auto delegate = std::make_shared<RefusingDelegate>();
  auto& app = platform->gtkApplication();
  app.setDelegate(delegate);
  app.setMainMenu(sampleMenus(), target);
  auto* actions = G_ACTION_GROUP(application);
  const std::string settings = *app.actionNameOf("", "Settings…");
  const std::string search = *app.actionNameOf("File", "Search…");
  const std::string quit = *app.actionNameOf("", "Quit Quellmoor");

  EXPECT_TRUE(g_action_group_get_action_enabled(actions, settings.c_str()));
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, search.c_str())) << "the target said no";
  g_action_group_activate_action(actions, settings.c_str(), nullptr);
  // A disabled item's shortcut may still fire in some paths; the target is asked again.
  g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(application), search.c_str())),
                              TRUE);
  g_action_group_activate_action(actions, search.c_str(), nullptr);
  EXPECT_EQ(target->performed, (std::vector<std::string>{"Settings…"}));

  g_action_group_activate_action(actions, quit.c_str(), nullptr);
  EXPECT_EQ(delegate->asked, 1) << "quitting asks the delegate first";
  EXPECT_TRUE(target->performed.size() == 1) << "standard actions never reach the target";
}

TEST_F(MenuE2e, ShownStatesFollowTheTargetWhenTheAppRevalidatesAndNothingAsksMeanwhile) {
  auto target = std::make_shared<RecordingTarget>();
  auto& app = platform->gtkApplication();
  app.setMainMenu(sampleMenus(), target);
  auto* actions = G_ACTION_GROUP(application);
  const std::string search = *app.actionNameOf("File", "Search…");
  ASSERT_FALSE(g_action_group_get_action_enabled(actions, search.c_str()));

  target->searchAllowed = true;
  const int asked = target->validations;
  spinFor(1.5);
  EXPECT_EQ(target->validations, asked) << "an idle menu asks nobody: no timer polls the target";
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, search.c_str()));

  app.validateMenuItems();
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, search.c_str())) << "shown as the target says now";
  target->searchAllowed = false;
  app.validateMenuItems();
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, search.c_str()));
}

TEST_F(MenuE2e, ANewMenuReplacesTheOldActions) {
  auto target = std::make_shared<RecordingTarget>();
  auto& app = platform->gtkApplication();
  app.setMainMenu(sampleMenus(), target);
  char** first = g_action_group_list_actions(G_ACTION_GROUP(application));
  const int before = static_cast<int>(g_strv_length(first));
  g_strfreev(first);
  app.setMainMenu(sampleMenus(), target);
  char** names = g_action_group_list_actions(G_ACTION_GROUP(application));
  EXPECT_EQ(static_cast<int>(g_strv_length(names)), before);
  g_strfreev(names);
}

// The View, Window and Help menus as the app makes them, under GNOME's keys.
std::vector<Menu> desktopKeyMenus() {
  return {
      Menu{"",
           {item("Hide Quellmoor", MenuAction::hide, KeyEquivalent{"h"}),
            item("Quit Quellmoor", MenuAction::terminate, KeyEquivalent{"q"})}},
      Menu{"View",
           {item("Back", MenuAction::goBack, KeyEquivalent{"["}),
            item("Forward", MenuAction::goForward, KeyEquivalent{"]"}),
            item("Actual Size", MenuAction::zoomActualSize, KeyEquivalent{"0"}),
            item("Zoom In", MenuAction::zoomIn, KeyEquivalent{"+"}),
            item("Zoom Out", MenuAction::zoomOut, KeyEquivalent{"-"})}},
      Menu{"Window", {item("Minimize", MenuAction::performMiniaturize, KeyEquivalent{"m"})}, MenuRole::windows},
      Menu{"Help", {item("Quellmoor Help", MenuAction::openHelp, KeyEquivalent{"?"})}, MenuRole::help},
  };
}

// Real keys (XTest) on a window of the app reach the items GNOME's
// conventions name, Ctrl+H and Ctrl+M reach nothing, and Ctrl+? opens the
// Keyboard Shortcuts window that lists every item with a key.
TEST_F(MenuE2e, TheDesktopsKeysReachTheirItemsAndCtrlQuestionListsThemAll) {
  if (auto why = x11Only("real keys through XTest, and the focus a seat gives"); !why.empty()) GTEST_SKIP() << why;
  auto target = std::make_shared<RecordingTarget>();
  auto& app = platform->gtkApplication();
  app.setMainMenu(desktopKeyMenus(), target);
  auto window = makeWindow("Keys");
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window->gtkWindow()); }));
  struct Case {
    KeyStroke key;
    std::vector<std::string> performed;
  };
  const std::vector<Case> cases = {
      {{GDK_KEY_equal, GDK_CONTROL_MASK}, {"Zoom In"}},
      {{GDK_KEY_KP_Add, GDK_CONTROL_MASK}, {"Zoom In"}},
      {{GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK}, {"Zoom In"}},
      {{GDK_KEY_minus, GDK_CONTROL_MASK}, {"Zoom Out"}},
      {{GDK_KEY_KP_Subtract, GDK_CONTROL_MASK}, {"Zoom Out"}},
      {{GDK_KEY_0, GDK_CONTROL_MASK}, {"Actual Size"}},
      {{GDK_KEY_Left, GDK_ALT_MASK}, {"Back"}},
      {{GDK_KEY_Right, GDK_ALT_MASK}, {"Forward"}},
      {{GDK_KEY_bracketleft, GDK_CONTROL_MASK}, {"Back"}},
      {{GDK_KEY_F1}, {"Quellmoor Help"}},
      {{GDK_KEY_h, GDK_CONTROL_MASK}, {}},
      {{GDK_KEY_m, GDK_CONTROL_MASK}, {}},
  };
  for (const auto& row : cases) {
    target->performed.clear();
    ASSERT_TRUE(sendKeys({row.key}));
    spinFor(0.1);
    EXPECT_EQ(target->performed, row.performed) << "key " << row.key.keyval << " with " << row.key.modifiers;
  }
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow())))
      << "Ctrl+H hid nothing, Ctrl+M minimized nothing";

  GMenuModel* help = g_menu_model_get_item_link(G_MENU_MODEL(app.menuBar()), 3, G_MENU_LINK_SUBMENU);
  EXPECT_EQ(sectionsOf(help), (std::vector<std::vector<std::string>>{{"Quellmoor Help"}, {"Keyboard Shortcuts"}}));
  g_object_unref(help);
  ASSERT_TRUE(sendKeys({{GDK_KEY_question, GDK_CONTROL_MASK | GDK_SHIFT_MASK}}));
  ASSERT_TRUE(spinUntil(
      [&] { return app.shortcutsWindow() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(app.shortcutsWindow())); }));
  spinFor(0.3);
  std::vector<std::string> listed;
  // Every window of the test: GTK 4.18 does not name the shortcuts window by
  // its title, and the other window's closed menu bar shows only menu titles.
  const auto tree = accessibleTree("*");
  for (const auto& line : tree) {
    for (const char* title : {"Back", "Forward", "Zoom In", "Zoom Out", "Actual Size", "Quellmoor Help",
                              "Quit Quellmoor", "Keyboard Shortcuts", "Hide Quellmoor", "Minimize"}) {
      if (line.find(std::string("|") + title + "|") != std::string::npos) listed.emplace_back(title);
    }
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Actual Size", "Back", "Forward", "Keyboard Shortcuts", "Quellmoor Help",
                                              "Quit Quellmoor", "Zoom In", "Zoom Out"}))
      << "every item with a key, and only those\n"
      << ::testing::PrintToString(tree);
}

}  // namespace
}  // namespace qlm::gtk::test
