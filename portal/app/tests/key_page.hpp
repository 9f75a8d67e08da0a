#pragma once
// The staff console or the client portal talking to the app's key handlers
// on the simulated device: post a request, wait for the reply that comes
// back through the work queue and the main queue.
#include "portal/app/tests/shell_fixture.hpp"
#include "portal/staffkey/base64.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace qlm::testing {

class KeyPage {
 public:
  explicit KeyPage(const AppFlavor& flavor) : shell(optionsFor(flavor)) { shell.showMain(flavor.homePath); }

  sim::Answer<ScriptReplyValue> post(const std::string& channel, const std::string& body, bool mainFrame = true,
                                     SecurityOrigin origin = practiceOrigin()) {
    auto posted = shell.main().postMessage(channel, ScriptBody::ofText(body), mainFrame, std::move(origin));
    EXPECT_TRUE(posted.delivered) << channel;
    return posted.reply;
  }

  // Runs the main queue until the reply is there (bounded in real time).
  ScriptReplyValue await(const sim::Answer<ScriptReplyValue>& reply) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*reply && std::chrono::steady_clock::now() < until) {
      shell.sim.queue.waitForPost(std::chrono::milliseconds(20));
      shell.sim.run();
    }
    if (!*reply) {
      ADD_FAILURE() << "no reply";
      return ScriptError{"no reply"};
    }
    return **reply;
  }

  ScriptReplyValue ask(const std::string& channel, const std::string& body) { return await(post(channel, body)); }

  // Waits for the open prompt and answers it as the owner would.
  void answerPrompt(PolicyOutcome outcome) {
    ASSERT_TRUE(shell.sim.evaluator.waitForOpenPrompts(1)) << "no prompt opened";
    ASSERT_TRUE(shell.sim.evaluator.answer(std::move(outcome)));
  }

  // A long absence while the page is shown: the lock cover comes up.
  void lockByAbsence() {
    shell.sim.signal(AwaySignal::screenLocked);
    shell.sim.queue.advance(3600);
    shell.sim.signal(AwaySignal::screenUnlocked);
    ASSERT_TRUE(shell.app->isLocked());
  }

  Shell shell;

 private:
  static LaunchOptions optionsFor(const AppFlavor& flavor) {
    LaunchOptions options;
    options.flavor = &flavor;
    return options;
  }
};

inline std::optional<std::string> errorOf(const ScriptReplyValue& reply) {
  if (const auto* error = std::get_if<ScriptError>(&reply)) return error->message;
  return std::nullopt;
}

inline const PlistDictionary* bodyOf(const ScriptReplyValue& reply) { return std::get_if<PlistDictionary>(&reply); }

inline std::optional<std::string> stringIn(const ScriptReplyValue& reply, const std::string& key) {
  const auto* body = bodyOf(reply);
  if (!body) return std::nullopt;
  auto found = body->find(key);
  if (found == body->end()) return std::nullopt;
  if (const auto* text = found->second.as<std::string>()) return *text;
  return std::nullopt;
}

inline std::optional<bool> boolIn(const ScriptReplyValue& reply, const std::string& key) {
  const auto* body = bodyOf(reply);
  if (!body) return std::nullopt;
  auto found = body->find(key);
  if (found == body->end()) return std::nullopt;
  if (const auto* value = found->second.as<bool>()) return *value;
  return std::nullopt;
}

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace qlm::testing
