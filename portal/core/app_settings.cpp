/*
 * Turns a store of loosely typed preferences into a settings record and back. Reading starts from
 * a copy of the defaults and lets a stored value replace its own field only when its type and
 * value are acceptable, so one bad entry does not spoil the others. Writing gives each field and
 * alert kind an explicit value and swaps an unlisted number for its default, so the numbers
 * written are ones the reader accepts.
 */
#include "portal/core/app_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qlm {

namespace {

constexpr std::string_view storedQuit = "quit";
constexpr std::string_view storedKeepRunning = "keepRunning";
// Exclusive at both ends: 999,999 passes and 1,000,000 does not. Checking against it first keeps
// the casts to int below lossless.
constexpr int appSettingsIntegerLimit = 1'000'000;

const PlistValue* find(const PlistStore& stored, std::string_view key) {
  auto it = stored.find(std::string(key));
  return it == stored.end() ? nullptr : &it->second;
}

std::optional<bool> storedBoolean(const PlistStore& stored, std::string_view key) {
  const PlistValue* value = find(stored, key);
  if (value == nullptr) return std::nullopt;
  if (const bool* flag = value->as<bool>()) return *flag;
  return std::nullopt;
}

std::optional<int> integerOf(const PlistValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* whole = value->as<std::int64_t>()) {
    // Tests both ends instead of taking an absolute value, which would overflow for the smallest
    // 64-bit integer.
    if (*whole <= -appSettingsIntegerLimit || *whole >= appSettingsIntegerLimit) return std::nullopt;
    return static_cast<int>(*whole);
  }
  if (const auto* real = value->as<double>()) {
    if (!std::isfinite(*real) || std::trunc(*real) != *real) return std::nullopt;
    // The range must be checked before the cast, because converting a double that does not fit an
    // int is undefined.
    if (std::fabs(*real) >= appSettingsIntegerLimit) return std::nullopt;
    return static_cast<int>(*real);
  }
  return std::nullopt;
}

template <std::size_t N>
bool isChoice(const std::array<int, N>& choices, int value) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

template <std::size_t N>
std::optional<int> storedChoice(const PlistStore& stored, std::string_view key, const std::array<int, N>& choices) {
  auto value = integerOf(find(stored, key));
  if (value && isChoice(choices, *value)) return value;
  return std::nullopt;
}

}  // namespace

std::string AppSettingKey::alert(AdminAlertKind kind) { return "qlm.alerts." + std::string(toRawValue(kind)); }

MainWindowClose mainWindowClose(const AppSettings& settings) { return settings.closeWindow; }

std::optional<int> appSettingsInteger(const std::optional<PlistValue>& value) {
  return integerOf(value ? &*value : nullptr);
}

AppSettings readAppSettings(const PlistStore& stored) {
  AppSettings settings = AppSettings::defaults;
  const PlistValue* close = find(stored, AppSettingKey::closeWindow);
  const std::string* closeText = close ? close->as<std::string>() : nullptr;
  // The default is not consulted here: a missing key, a wrong type or any text but the exact
  // "quit" means hideApp.
  settings.closeWindow = closeText && *closeText == storedQuit ? MainWindowClose::quit : MainWindowClose::hideApp;
  settings.dockBadge = storedBoolean(stored, AppSettingKey::dockBadge).value_or(settings.dockBadge);
  settings.remindersShown = storedBoolean(stored, AppSettingKey::reminders).value_or(settings.remindersShown);
  settings.textSizePercent =
      storedChoice(stored, AppSettingKey::textSize, textSizeChoices).value_or(settings.textSizePercent);
  settings.lockAfterMinutes =
      storedChoice(stored, AppSettingKey::lockAfterMinutes, lockAfterChoices).value_or(settings.lockAfterMinutes);
  for (auto kind : allAdminAlertKinds) {
    auto on = storedBoolean(stored, AppSettingKey::alert(kind));
    if (!on) continue;
    if (*on) {
      settings.adminAlerts.insert(kind);
    } else {
      settings.adminAlerts.erase(kind);
    }
  }
  return settings;
}

PlistStore appSettingsRecord(const AppSettings& settings) {
  const AppSettings& fallback = AppSettings::defaults;
  PlistStore record;
  auto put = [&record](std::string_view key, PlistValue value) {
    record.insert_or_assign(std::string(key), std::move(value));
  };
  // The view is made a std::string first because PlistValue has no constructor for a string view.
  put(AppSettingKey::closeWindow,
      std::string(settings.closeWindow == MainWindowClose::quit ? storedQuit : storedKeepRunning));
  put(AppSettingKey::dockBadge, settings.dockBadge);
  put(AppSettingKey::textSize,
      isChoice(textSizeChoices, settings.textSizePercent) ? settings.textSizePercent : fallback.textSizePercent);
  put(AppSettingKey::lockAfterMinutes,
      isChoice(lockAfterChoices, settings.lockAfterMinutes) ? settings.lockAfterMinutes : fallback.lockAfterMinutes);
  put(AppSettingKey::reminders, settings.remindersShown);
  // Kinds that are off are written as false, not left out: without its key, crisis would come back
  // on at the next read.
  for (auto kind : allAdminAlertKinds) put(AppSettingKey::alert(kind), settings.adminAlerts.contains(kind));
  return record;
}

}  // namespace qlm
