#include "portal/platform/linux/toolkit/glib_main_queue.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <glib.h>

#include <limits>
#include <thread>
#include <vector>

namespace qlm::gtk::test {
namespace {

TEST(GlibMainQueue, PostedWorkRunsAfterTheCurrentEventInPostingOrderAndWorkItPostsJoinsTheEnd) {
  GlibMainQueue queue;
  std::vector<int> ran;
  queue.post([&] {
    ran.push_back(1);
    queue.post([&] { ran.push_back(4); });
  });
  queue.post([&] { ran.push_back(2); });
  queue.post([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty()) << "nothing runs inside post()";
  ASSERT_TRUE(spinUntil([&] { return ran.size() == 4; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(GlibMainQueue, WorkPostedOnOtherThreadsRunsOnTheMainThread) {
  GlibMainQueue queue;
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i) {
    posters.emplace_back([&] { queue.post([&] { ranOn.push_back(std::this_thread::get_id()); }); });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(spinUntil([&] { return ranOn.size() == 4; }));
  for (const auto& id : ranOn) EXPECT_EQ(id, mainThread);
}

TEST(GlibMainQueue, DelayedWorkWaitsItsTimeAndRunsEarliestFirst) {
  GlibMainQueue queue;
  std::vector<char> ran;
  const gint64 start = g_get_monotonic_time();
  gint64 lateAt = 0;
  queue.postAfter(0.2, [&] {
    ran.push_back('c');
    lateAt = g_get_monotonic_time();
  });
  queue.postAfter(0.05, [&] { ran.push_back('a'); });
  queue.postAfter(0.05, [&] { ran.push_back('b'); });
  queue.post([&] { ran.push_back('0'); });
  ASSERT_TRUE(spinUntil([&] { return ran.size() == 4; }));
  EXPECT_EQ(ran, (std::vector<char>{'0', 'a', 'b', 'c'}));
  EXPECT_GE(lateAt - start, 200000) << "delayed work never runs early";
}

TEST(GlibMainQueue, AGoneQueueRunsNothingItHeld) {
  bool ran = false;
  {
    GlibMainQueue queue;
    queue.post([&] { ran = true; });
    queue.postAfter(0.01, [&] { ran = true; });
  }
  spinFor(0.1);
  EXPECT_FALSE(ran);
}

TEST(GlibMainQueue, NonsenseDelaysRunAsSoonAsPossible) {
  GlibMainQueue queue;
  int ran = 0;
  queue.postAfter(-3, [&] { ++ran; });
  queue.postAfter(std::numeric_limits<double>::quiet_NaN(), [&] { ++ran; });
  EXPECT_TRUE(spinUntil([&] { return ran == 2; }, 1.0));
}

TEST(BootClock, FollowsRealTime) {
  BootClock clock;
  const auto before = clock.now();
  g_usleep(20000);
  const auto elapsed = std::chrono::duration<double>(clock.now() - before).count();
  EXPECT_GE(elapsed, 0.019);
  EXPECT_LT(elapsed, 1.0);
}

}  // namespace
}  // namespace qlm::gtk::test
