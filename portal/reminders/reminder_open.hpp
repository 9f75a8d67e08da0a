#pragma once
// What a click on a reminder does to the main web view.
#include <optional>
#include <string_view>

namespace qlm {

enum class ReminderOpenAction { postToPage, load, nothing };

// currentPath: the main web view's percent-encoded path, if it has one.
// pageShown: the main web view has finished loading a page since launch.
ReminderOpenAction reminderOpenAction(std::optional<std::string_view> currentPath, bool onPractice, bool pageShown,
                                      std::string_view homePath);

}  // namespace qlm
