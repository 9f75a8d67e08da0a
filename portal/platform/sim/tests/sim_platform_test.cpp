/*
 * Drives the simulated platform by hand and checks what the app's code may rely on. The Once tests
 * need no platform: they let answers be used twice or go out of scope and look at what the
 * callback got. The others each build their own SimPlatform, so no queue, window or observer
 * carries over between tests. Posted work stays put until the test calls run() or advance(), which
 * lets a test look at the state both before and after delivery.
 */
#include "portal/platform/sim/sim_platform.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qlm::sim {
namespace {

TEST(Once, SecondAnswerIsIgnored) {
  std::vector<bool> answers;
  Once<bool> answer([&](bool value) { answers.push_back(value); }, false);
  answer(true);
  answer(false);
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST(Once, DroppedAnswerGivesItsDefaultOnce) {
  std::vector<NavigationPolicy> answers;
  {
    auto decision = makePolicyDecision([&](NavigationPolicy policy) { answers.push_back(policy); });
    // The move hands over the duty to answer. Both objects end at the closing brace, so a
    // moved-from decision that still answered would put a second cancel in the list.
    auto moved = std::move(decision);
  }
  EXPECT_EQ(answers, std::vector<NavigationPolicy>{NavigationPolicy::cancel});
}

TEST(Once, DroppedScriptReplyIsRefused) {
  std::optional<ScriptReplyValue> got;
  {
    auto reply = makeScriptReply([&](ScriptReplyValue value) { got = value; });
  }
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<ScriptError>(*got));
  EXPECT_EQ(std::get<ScriptError>(*got).message, "refused");
}

TEST(SimMainQueue, DelayedWorkRunsAtItsTimeInOrder) {
  SimPlatform sim;
  std::vector<int> ran;
  sim.queue.postAfter(4.0, [&] { ran.push_back(4); });
  sim.queue.postAfter(1.0, [&] { ran.push_back(1); });
  sim.queue.post([&] { ran.push_back(0); });
  // Work without a delay and work due at 1.0 both run here, in due order and not in posting order.
  // The clock then stands at 3.999; the next 0.001 brings it to 4.0, and work due exactly then
  // must run.
  sim.queue.advance(3.999);
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
  sim.queue.advance(0.001);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(sim.queue.delayedCount(), 0u);
}

TEST(SimMainQueue, WorkPostedFromAnotherThreadWaitsForTheMainQueue) {
  SimPlatform sim;
  std::thread::id ranOn;
  std::thread other([&] { sim.queue.post([&] { ranOn = std::this_thread::get_id(); }); });
  other.join();
  // A default-made id stands for no thread, so equality shows that the work has not run yet. The
  // join above makes sure the post is complete before this read.
  EXPECT_EQ(ranOn, std::thread::id());
  sim.run();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(SimOwnerAuthentication, ReplyArrivesOnAnotherThread) {
  SimPlatform sim;
  auto context = sim.authentication.makeContext();
  std::thread::id repliedOn;
  context->evaluateOwnerPolicy("unlock", Once<bool>([&](bool) { repliedOn = std::this_thread::get_id(); }, false));
  EXPECT_EQ(sim.authentication.openPrompts(), 1u);
  EXPECT_TRUE(sim.authentication.replyFromAnotherThread(true));
  EXPECT_NE(repliedOn, std::this_thread::get_id());
  EXPECT_EQ(sim.authentication.openPrompts(), 0u);
}

TEST(SimWindow, EndingASheetAnswersItsCancelCode) {
  SimPlatform sim;
  auto window = sim.windows.makeWindow({}, nullptr);
  std::optional<AlertResponse> got;
  window->presentAlertSheet({"Sure?", "", {"OK", "Cancel"}, std::nullopt},
                            Once<AlertResponse>([&](AlertResponse response) { got = response; }, AlertResponse{}));
  EXPECT_TRUE(window->hasAttachedSheet());
  // No sim.run() comes between this call and the checks, so the answer has to arrive before
  // endAttachedSheet returns.
  window->endAttachedSheet(sheetCancelReturn);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code, sheetCancelReturn);
  EXPECT_FALSE(window->hasAttachedSheet());
}

// Keeps signals in order of arrival, repeats included, so one comparison checks order, count and
// kind together.
class RecordingObserver : public AwayObserver {
 public:
  void awaySignal(AwaySignal signal) override { signals.push_back(signal); }
  std::vector<AwaySignal> signals;
};

TEST(SimAwaySignals, StateChangesAreAnnouncedOnceOnTheMainQueueAndOnlyForTheMainWindow) {
  SimPlatform sim;
  auto observer = std::make_shared<RecordingObserver>();
  auto mainWindow = sim.windows.makeWindow({}, nullptr);
  auto other = sim.windows.makeWindow({}, nullptr);
  sim.away.observe(observer, mainWindow);
  sim.app.hide();
  sim.app.hide();
  other->miniaturize();
  mainWindow->miniaturize();
  // Setting the field directly announces nothing; it only makes the first activate() a real
  // change. The second finds the app already active. With the repeated hide() and the other
  // window's miniaturize() also silent, six calls give three signals.
  sim.app.active = false;
  sim.app.activate();
  sim.app.activate();
  EXPECT_TRUE(observer->signals.empty()) << "delivered on the main queue";
  sim.run();
  EXPECT_EQ(observer->signals,
            (std::vector<AwaySignal>{AwaySignal::applicationHidden, AwaySignal::mainWindowMiniaturized,
                                     AwaySignal::applicationBecameActive}));
}

}  // namespace
}  // namespace qlm::sim
