#pragma once
// Posting on the reminders and admin alerts channels, and reading the reply
// and the page events that notification clicks raise.
#include "portal/app/tests/shell_fixture.hpp"

#include <string>
#include <vector>

namespace qlm::testing {

// The sim clock's start, in milliseconds since 1970.
inline constexpr std::int64_t simStartMs = 1772442000000;

// The reply's dictionary; an empty one (and a test failure) for a refusal or no reply.
inline PlistDictionary postAndReply(Shell& shell, const std::string& channel, const std::string& body) {
  auto posted = shell.main().postMessage(channel, ScriptBody::ofText(body), true, practiceOrigin());
  shell.sim.run();
  EXPECT_TRUE(posted.delivered) << channel;
  if (!*posted.reply) {
    ADD_FAILURE() << "no reply to " << body;
    return {};
  }
  if (const auto* result = std::get_if<PlistDictionary>(&**posted.reply)) return *result;
  ADD_FAILURE() << "refused: " << body;
  return {};
}

inline bool postIsRefused(Shell& shell, const std::string& channel, const std::string& body) {
  auto posted = shell.main().postMessage(channel, ScriptBody::ofText(body), true, practiceOrigin());
  shell.sim.run();
  if (!posted.delivered || !*posted.reply) return !posted.delivered;
  const auto* error = std::get_if<ScriptError>(&**posted.reply);
  return error && error->message == "refused";
}

inline std::string text(const PlistDictionary& reply, const std::string& key) {
  auto found = reply.find(key);
  const auto* value = found == reply.end() ? nullptr : found->second.as<std::string>();
  return value ? *value : "<none>";
}

inline std::int64_t number(const PlistDictionary& reply, const std::string& key) {
  auto found = reply.find(key);
  const auto* value = found == reply.end() ? nullptr : found->second.as<std::int64_t>();
  return value ? *value : -1;
}

// Paths of the reminder-open events the main page received.
inline std::vector<std::string> reminderEvents(const sim::SimWebView& page) {
  std::vector<std::string> paths;
  for (const auto& script : page.scripts) {
    if (script.argument("name") == std::optional<std::string>("qlm-desktop-reminder-open")) {
      paths.push_back(script.argument("path").value_or("?"));
    }
  }
  return paths;
}

}  // namespace qlm::testing
