// The menu bar rendered as GTK's menu model and driven through its actions,
// as the menu bar and the keyboard shortcuts drive it.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <gtk/gtk.h>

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
  EXPECT_EQ(labelOf(bar, 0), "Quellmoor");
  EXPECT_EQ(labelOf(bar, 1), "File");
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

}  // namespace
}  // namespace qlm::gtk::test
