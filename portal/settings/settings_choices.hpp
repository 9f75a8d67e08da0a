#pragma once
// The settings window's small decisions: its tabs and their heights, how the
// window keeps its top edge, the login-item steps, the choice titles and the
// forget question.
#include "portal/core/app_settings.hpp"
#include "portal/core/geometry.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

enum class SettingsTab { general, security, notifications, about };
inline constexpr std::array<SettingsTab, 4> allSettingsTabs{SettingsTab::general, SettingsTab::security,
                                                            SettingsTab::notifications, SettingsTab::about};

std::string_view toRawValue(SettingsTab tab);
// Exact, case-sensitive match of the raw value.
std::optional<SettingsTab> settingsTabFromRawValue(std::string_view text);

inline constexpr double settingsWindowWidth = 520;  // points
inline constexpr double settingsLogoSize = 40;      // points

// A window frame, origin at the bottom left.
using SettingsFrame = Rect;

// Content height of a tab in points; the two apps differ on security and notifications.
double settingsTabContentHeight(SettingsTab tab, bool clientApp);
// The frame at the new height with the top edge where it was.
SettingsFrame settingsWindowFrame(const SettingsFrame& current, double height);

enum class LoginItemState { on, off, needsApproval };
// "register" is a C++ keyword, hence registerItem.
enum class LoginItemStep { registerItem, unregister, openSystemSettings };

// The system's login-item status: not registered (0), enabled (1),
// requires approval (2), not found (3); anything else counts as off.
LoginItemState loginItemState(std::int64_t systemStatus);
LoginItemStep loginItemStep(LoginItemState state);
// The switch shows on only when the system says enabled.
bool loginItemChecked(LoginItemState state);

std::string_view closeWindowChoiceTitle(MainWindowClose choice);
std::string lockAfterChoiceTitle(int minutes);

struct ForgetSignInQuestion {
  std::string title;
  std::string message;
  std::string confirm;
  std::string cancel;

  bool operator==(const ForgetSignInQuestion&) const = default;
};

ForgetSignInQuestion forgetSignInQuestion(bool clientApp);

}  // namespace qlm
