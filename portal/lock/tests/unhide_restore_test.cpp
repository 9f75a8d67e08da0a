#include "portal/lock/unhide_restore.hpp"

#include <gtest/gtest.h>

namespace qlm {
namespace {

TEST(UnhideRestore, OnlyWindowsShownAtTheHideComeBackAndNoSettingsUnderTheLock) {
  struct Row {
    bool shownAtHide, showsSettings, locked, restored;
    const char* why;
  };
  const Row rows[] = {
      {true, false, false, true, "the main window"},
      {true, false, true, true, "the main window under its cover"},
      {false, false, false, false, "a window already closed at the hide"},
      {true, true, false, true, "the settings window the user had open"},
      {true, true, true, false, "the settings window while locked"},
      {false, true, false, false, "a settings window the user closed"},
      {false, true, true, false, "a settings window the lock took off screen"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(restoresAtUnhide(HiddenWindow{row.shownAtHide, row.showsSettings}, row.locked), row.restored) << row.why;
  }
}

}  // namespace
}  // namespace qlm
