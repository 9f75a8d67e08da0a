/*
 * Pins the cover's unlock keys and its layout to worked numbers, with each button frame computed
 * from the label frame before it.
 */
#include "portal/lock/lock_cover.hpp"

#include <gtest/gtest.h>

using namespace qlm;

TEST(LockCover, OnlyReturnAndKeypadEnterAskToUnlock) {
  struct Row {
    std::uint16_t code;
    bool asks;
    const char* why;
  };
  // The direct neighbours of 36 and 76 are listed so that a range check in place of the exact
  // codes would fail.
  const Row rows[] = {
      {36, true, "Return"},
      {76, true, "keypad Enter"},
      {49, false, "Space"},
      {53, false, "Escape"},
      {0, false, "the letter A"},
      {35, false, "one below Return"},
      {37, false, "one above Return"},
      {75, false, "one below Enter"},
      {77, false, "one above Enter"},
      {65535, false, "largest code"},
  };
  for (const auto& row : rows) EXPECT_EQ(lockCoverKeyAsksToUnlock(row.code), row.asks) << row.why;
}

TEST(LockCover, TitleSitsOnTheMiddleAndButtonTwelvePointsBelow) {
  const auto title = lockCoverTitleFrame(800, 600);
  // 600 / 2 - 12 = 288, so the label spans 288 to 312 around the middle at 300.
  EXPECT_EQ(title, (Rect{0, 288, 800, 24}));
  const auto button = lockCoverButtonFrame(800, title, 80, 32);
  EXPECT_EQ(button, (Rect{360, 244, 80, 32})) << "x = (800 - 80) / 2, y = 288 - 32 - 12";
}

TEST(LockCover, OddSizesKeepTheButtonCentred) {
  const auto title = lockCoverTitleFrame(301, 201);
  // Halves are kept, not rounded: 100.5 - 12 = 88.5, and the button's y is 88.5 - 21 - 12 = 55.5.
  EXPECT_DOUBLE_EQ(title.y, 88.5);
  const auto button = lockCoverButtonFrame(301, title, 70, 21);
  EXPECT_DOUBLE_EQ(button.x, 115.5);
  EXPECT_DOUBLE_EQ(button.y, 55.5);
}
