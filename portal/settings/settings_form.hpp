#pragma once
// What the settings window shows, as data: the header, the four tabs, each
// tab's sections and rows in order with their exact texts, and what each
// control does to the model. Every backend draws this same description, so
// the texts, the order and the effects live here once.
#include "portal/settings/app_settings_model.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm {

// The away lock's texts, in the platform's words; only the settings window shows them.
std::string lockAfterTitle();
std::string lockAwayNote();
std::string lockWithoutTouchIDNote();

struct SettingsHeader {
  std::string title;      // headline
  std::string subtitle;   // the flavor's, dimmed
  std::string iconLabel;  // the icon's accessible name

  bool operator==(const SettingsHeader&) const = default;
};
SettingsHeader settingsHeader(bool clientApp);

struct SettingsTabLabel {
  SettingsTab tab;
  std::string_view title;
  std::string_view symbol;  // the Mac's symbol name; backends pick their own icon
};
const std::array<SettingsTabLabel, 4>& settingsTabLabels();

enum class SettingsRowKind { toggle, choice, value, button, note };

struct SettingsRow {
  SettingsRowKind kind = SettingsRowKind::note;
  std::string title;                 // the control's label; a note's text
  std::string value;                 // value rows: the text shown
  bool on = false;                   // toggles
  std::vector<std::string> choices;  // choice rows: the titles, in order
  std::size_t selected = 0;
  // A button that asks first: confirming runs `pressed`, cancelling nothing.
  std::optional<ForgetSignInQuestion> confirmation;
  std::function<void(bool)> toggled;
  std::function<void(std::size_t)> chosen;
  std::function<void()> pressed;

  // Same control with the same texts and choices, whatever its current value:
  // a view may then update it in place instead of making it again.
  bool sameShape(const SettingsRow& other) const;
};

struct SettingsSection {
  std::string title;
  std::vector<SettingsRow> rows;
};

struct SettingsForm {
  std::vector<SettingsSection> sections;
  bool sameShape(const SettingsForm& other) const;
};

// The form of a tab (empty for About). Its actions act on `model`, which must
// outlive them; a view makes the form again whenever the model changed.
SettingsForm settingsForm(AppSettingsModel& model, SettingsTab tab);

struct SettingsLink {
  std::string title;
  Url url;

  bool operator==(const SettingsLink&) const = default;
};

struct SettingsAbout {
  std::string name;
  std::string versionLine;          // "Version " + the short version, selectable
  std::vector<SettingsLink> links;  // only those whose address is known
  std::string copyright;

  bool operator==(const SettingsAbout&) const = default;
};
SettingsAbout settingsAbout(const AppSettingsModel& model, std::string copyright);

}  // namespace qlm
