// What the backend remembers between the engine's questions about one
// navigation: each remembered address answers as often as it was remembered
// (app loads once), only in its own set, and the sets stay bounded.
#include "portal/platform/linux/engine/navigation_memory.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qlm::linux_backend {
namespace {

TEST(AppLoads, AnAddressTheAppAskedForIsTakenOnce) {
  struct Row {
    std::vector<std::string> loads;
    std::vector<std::string> asked;
    std::vector<bool> expected;
    const char* why;
  };
  const Row rows[] = {
      {{"https://portal.example/portal/home"}, {"https://portal.example/portal/home"}, {true}, "the app's own load"},
      {{}, {"https://portal.example/portal/home"}, {false}, "nothing asked for"},
      {{"https://portal.example/portal/home"},
       {"https://portal.example/portal/home?x"},
       {false},
       "another address is not the app's"},
      {{"https://portal.example/portal/home"},
       {"https://portal.example/portal/home", "https://portal.example/portal/home"},
       {true, false},
       "a page navigating to the same address again is not the app"},
      {{"https://portal.example/portal/home", "https://portal.example/portal/home"},
       {"https://portal.example/portal/home", "https://portal.example/portal/home"},
       {true, false},
       "loading the same address twice before the engine asks counts once"},
      {{"file:///opt/app/offline.html"}, {"file:///opt/app/offline.html"}, {true}, "a file load too"},
  };
  for (const Row& row : rows) {
    AppLoads loads;
    for (const auto& uri : row.loads) loads.add(uri);
    for (std::size_t i = 0; i < row.asked.size(); ++i) EXPECT_EQ(loads.take(row.asked[i]), row.expected[i]) << row.why;
  }
}

TEST(AppLoads, ForgetsEverythingRatherThanGrowing) {
  AppLoads loads;
  loads.add("https://portal.example/first");
  for (std::size_t i = 1; i < rememberedNavigationsMax; ++i) loads.add("https://portal.example/" + std::to_string(i));
  EXPECT_EQ(loads.size(), rememberedNavigationsMax);
  loads.add("https://portal.example/last");
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_FALSE(loads.take("https://portal.example/first"));
  EXPECT_TRUE(loads.take("https://portal.example/last"));
}

TEST(DecidedNavigations, EachDecisionAnswersOneResponseOfItsOwnKind) {
  DecidedNavigations decided;
  decided.remember("https://portal.example/a", false);
  decided.remember("https://portal.example/a", false);
  decided.remember("https://video.example/room", true);
  EXPECT_FALSE(decided.takeAsSubframe("https://portal.example/a")) << "decided as the main frame's, not a frame's";
  EXPECT_TRUE(decided.takeAsMain("https://portal.example/a"));
  EXPECT_TRUE(decided.takeAsMain("https://portal.example/a")) << "two navigations to one address, two answers";
  EXPECT_FALSE(decided.takeAsMain("https://portal.example/a")) << "and no third";
  EXPECT_FALSE(decided.takeAsMain("https://video.example/room")) << "a frame's decision never passes as the main's";
  EXPECT_TRUE(decided.takeAsSubframe("https://video.example/room"));
}

TEST(DecidedNavigations, AFrameDecisionKeepsWhetherAUserGestureStartedIt) {
  DecidedNavigations decided;
  decided.remember("https://portal.example/a", true, true);
  decided.remember("https://portal.example/a", true, false);
  EXPECT_EQ(decided.takeAsSubframe("https://portal.example/a"), std::optional<bool>(true)) << "the older first";
  EXPECT_EQ(decided.takeAsSubframe("https://portal.example/a"), std::optional<bool>(false));
  EXPECT_EQ(decided.takeAsSubframe("https://portal.example/a"), std::nullopt) << "nothing remembered";
}

TEST(DecidedNavigations, ForgetsEverythingRatherThanGrowing) {
  DecidedNavigations decided;
  for (std::size_t i = 0; i < rememberedNavigationsMax; ++i) decided.remember("https://portal.example/a", false);
  decided.remember("https://portal.example/b", false);
  EXPECT_FALSE(decided.takeAsMain("https://portal.example/a")) << "the full set was cleared";
  EXPECT_TRUE(decided.takeAsMain("https://portal.example/b"));
}

}  // namespace
}  // namespace qlm::linux_backend
