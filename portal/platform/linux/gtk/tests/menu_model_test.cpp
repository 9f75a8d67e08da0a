#include "portal/platform/linux/gtk/gtk_menu_model.hpp"

#include <gtest/gtest.h>

namespace qlm::gtk {
namespace {

// An accel of nullopt means the key must yield no accelerator at all, which differs from an empty
// string. The reason is printed when a row fails.
struct AccelCase {
  const char* reason;
  KeyEquivalent key;
  std::optional<std::string> accel;
};

TEST(AcceleratorFor, CommandBecomesControlAndEveryMenuKeyHasItsGtkName) {
  // The length that counts is in bytes: the accented letter in the last row is one character but
  // two bytes, and is turned down just as "ab" is. An upper-case "Z" becomes a lower-case z with
  // Shift added.
  const AccelCase cases[] = {
      {"a letter", {"q", false}, "<Control>q"},
      {"an upper-case letter means Shift", {"Z", false}, "<Control><Shift>z"},
      {"Option becomes Alt", {"h", true}, "<Control><Alt>h"},
      {"a digit", {"0", false}, "<Control>0"},
      {"comma", {",", false}, "<Control>comma"},
      {"question mark", {"?", false}, "<Control>question"},
      {"plus", {"+", false}, "<Control>plus"},
      {"minus", {"-", false}, "<Control>minus"},
      {"left bracket", {"[", false}, "<Control>bracketleft"},
      {"right bracket", {"]", false}, "<Control>bracketright"},
      {"no key", {"", false}, std::nullopt},
      {"two characters", {"ab", false}, std::nullopt},
      {"a character without a name here", {"~", false}, std::nullopt},
      {"a multi-byte character", {"\xC3\xA9", false}, std::nullopt},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(acceleratorFor(row.key), row.accel) << row.reason;
  }
}

MenuItem item(const std::string& title) {
  MenuItem made;
  made.title = title;
  made.action = MenuAction::reload;
  return made;
}

TEST(MenuSections, SeparatorsSplitSectionsAndNeverLeaveEmptyOnesOrTheServicesMenu) {
  MenuItem services = item("Services");
  // A submenu role stands in place of an action, so the one set by item() is cleared.
  services.action.reset();
  services.submenuRole = MenuRole::services;
  const std::vector<MenuItem> items{MenuItem::separatorItem(),
                                    item("About"),
                                    MenuItem::separatorItem(),
                                    MenuItem::separatorItem(),
                                    services,
                                    MenuItem::separatorItem(),
                                    item("Hide"),
                                    item("Quit"),
                                    MenuItem::separatorItem()};
  // Separators at both ends and two in a row would each open an empty section, and so would the
  // dropped Services item. What is left is About, then Hide with Quit.
  const auto sections = menuSections(items);
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].size(), 1u);
  EXPECT_EQ(sections[0][0]->title, "About");
  ASSERT_EQ(sections[1].size(), 2u);
  EXPECT_EQ(sections[1][0]->title, "Hide");
  EXPECT_EQ(sections[1][1]->title, "Quit");
}

TEST(AcceleratorShownOnly, EditingCommandsStayWithTheFocusedWidget) {
  for (MenuAction action : {MenuAction::undo, MenuAction::redo, MenuAction::cut, MenuAction::copy, MenuAction::paste,
                            MenuAction::selectAll}) {
    EXPECT_TRUE(acceleratorShownOnly(action));
  }
  for (MenuAction action : {MenuAction::reload, MenuAction::terminate, MenuAction::performClose, MenuAction::zoomIn}) {
    EXPECT_FALSE(acceleratorShownOnly(action));
  }
}

MenuItem keyed(MenuAction action, const std::string& key) {
  MenuItem made;
  made.title = "item";
  made.action = action;
  made.keyEquivalent = KeyEquivalent{key, false};
  return made;
}

TEST(AcceleratorsFor, GnomesKeysFirstTheItemsOwnAfterAndNoneThatClash) {
  struct Case {
    const char* reason;
    MenuItem item;
    std::vector<std::string> accels;
  };
  const std::vector<Case> cases = {
      {"zoom in: Ctrl+= and the keypad as well as Ctrl++",
       keyed(MenuAction::zoomIn, "+"),
       {"<Control>plus", "<Control>equal", "<Control>KP_Add"}},
      {"zoom out and the keypad", keyed(MenuAction::zoomOut, "-"), {"<Control>minus", "<Control>KP_Subtract"}},
      {"actual size and the keypad", keyed(MenuAction::zoomActualSize, "0"), {"<Control>0", "<Control>KP_0"}},
      {"back: Alt+Left, Ctrl+[ kept", keyed(MenuAction::goBack, "["), {"<Alt>Left", "<Control>bracketleft"}},
      {"forward: Alt+Right, Ctrl+] kept", keyed(MenuAction::goForward, "]"), {"<Alt>Right", "<Control>bracketright"}},
      {"help: F1, Ctrl+? is the shortcuts window", keyed(MenuAction::openHelp, "?"), {"F1"}},
      {"hide: Ctrl+H is another desktop's habit", keyed(MenuAction::hide, "h"), {}},
      {"minimize: Ctrl+M likewise", keyed(MenuAction::performMiniaturize, "m"), {}},
      {"quit keeps its own key", keyed(MenuAction::terminate, "q"), {"<Control>q"}},
      {"an item without a key", MenuItem{}, {}},
  };
  for (const auto& row : cases) EXPECT_EQ(acceleratorsFor(row.item), row.accels) << row.reason;
}

TEST(MnemonicTitle, TheFirstLetterOpensTheMenuAndUnderscoresStayText) {
  EXPECT_EQ(mnemonicTitle("File"), "_File");
  EXPECT_EQ(mnemonicTitle("My_App"), "_My__App");
  EXPECT_EQ(mnemonicTitle("_x"), "__x");
  EXPECT_EQ(mnemonicTitle(""), "");
  EXPECT_EQ(literalLabel("a_b"), "a__b");
}

}  // namespace
}  // namespace qlm::gtk
