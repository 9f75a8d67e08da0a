#include "portal/settings/settings_form.hpp"

#include "portal/alerts/admin_alert_words.hpp"
#include "portal/core/platform_words.hpp"

#include <algorithm>

namespace qlm {
namespace {

// This builder and those down to note() set the kind and just the fields that kind uses; the rest
// keep their defaults.
SettingsRow toggle(std::string title, bool on, std::function<void(bool)> toggled) {
  SettingsRow row;
  row.kind = SettingsRowKind::toggle;
  row.title = std::move(title);
  row.on = on;
  row.toggled = std::move(toggled);
  return row;
}

SettingsRow choice(std::string title, std::vector<std::string> choices, std::size_t selected,
                   std::function<void(std::size_t)> chosen) {
  SettingsRow row;
  row.kind = SettingsRowKind::choice;
  row.title = std::move(title);
  row.choices = std::move(choices);
  row.selected = selected;
  row.chosen = std::move(chosen);
  return row;
}

SettingsRow value(std::string title, std::string shown) {
  SettingsRow row;
  row.kind = SettingsRowKind::value;
  row.title = std::move(title);
  row.value = std::move(shown);
  return row;
}

SettingsRow button(std::string title, std::function<void()> pressed) {
  SettingsRow row;
  row.kind = SettingsRowKind::button;
  row.title = std::move(title);
  row.pressed = std::move(pressed);
  return row;
}

// The text is stored as the title, so sameShape sees a changed note as a different shape, unlike a
// changed value row.
SettingsRow note(std::string_view text) {
  SettingsRow row;
  row.kind = SettingsRowKind::note;
  row.title = std::string(text);
  return row;
}

// Every control edits a copy of the record and hands it back whole, so the
// model saves it exactly when something really changed.
template <class Edit>
auto editing(AppSettingsModel& model, Edit edit) {
  // The record is copied when the control is used, not when the form was built, so an older form
  // does not undo edits made to other fields since. The handler holds a reference to the model,
  // which must outlive the form.
  return [&model, edit](auto chosen) {
    AppSettings next = model.settings.value();
    edit(next, chosen);
    model.settings = next;
  };
}

// A current value missing from the choices selects the first entry: among 1, 5 and 15, a current
// 15 gives 2 and a current 7 gives 0. The record itself keeps its 7 until the user picks
// something.
template <class Choices>
std::size_t indexOf(const Choices& choices, int current) {
  auto found = std::find(choices.begin(), choices.end(), current);
  return found == choices.end() ? 0 : static_cast<std::size_t>(found - choices.begin());
}

SettingsSection appSection(AppSettingsModel& model) {
  const AppSettings& s = model.settings.value();
  SettingsSection section{"App", {}};
  section.rows.push_back(toggle("Open at Login", model.openAtLogin, [&model](bool on) { model.setOpenAtLogin(on); }));

  const std::array closeChoices{MainWindowClose::hideApp, MainWindowClose::quit};
  std::vector<std::string> closeTitles;
  for (auto each : closeChoices) closeTitles.emplace_back(closeWindowChoiceTitle(each));
  section.rows.push_back(choice("When I close the window", closeTitles, s.closeWindow == MainWindowClose::quit ? 1 : 0,
                                editing(model, [closeChoices](AppSettings& next, std::size_t index) {
                                  if (index < closeChoices.size()) next.closeWindow = closeChoices[index];
                                })));

  section.rows.push_back(toggle("Show the number on " + std::string(platformWords().launcherIcon), s.dockBadge,
                                editing(model, [](AppSettings& next, bool on) { next.dockBadge = on; })));

  std::vector<std::string> sizeTitles;
  for (int percent : textSizeChoices) sizeTitles.push_back(std::to_string(percent) + "%");
  section.rows.push_back(choice("Text size", sizeTitles, indexOf(textSizeChoices, s.textSizePercent),
                                editing(model, [](AppSettings& next, std::size_t index) {
                                  if (index < textSizeChoices.size()) next.textSizePercent = textSizeChoices[index];
                                })));
  return section;
}

SettingsForm generalForm(AppSettingsModel& model) {
  SettingsForm form;
  form.sections.push_back(appSection(model));
  const bool client = model.isClientApp;
  SettingsSection page{client ? "Portal" : "Console", {}};
  page.rows.push_back(button(client ? "Account & portal settings\u2026" : "Console settings\u2026",
                             [&model] { model.openPageSettings(); }));
  form.sections.push_back(std::move(page));
  return form;
}

// Pressing the row forgets the sign-in without asking, so whoever shows the form must put the
// attached question first and call pressed only after a yes.
SettingsRow forgetButton(AppSettingsModel& model, std::string title) {
  SettingsRow row = button(std::move(title), [&model] { model.forgetSignIn(); });
  row.confirmation = forgetSignInQuestion(model.isClientApp);
  return row;
}

SettingsRow placeButton(AppSettingsModel& model, std::string title, SettingsPlace place) {
  return button(std::move(title), [&model, place] { model.openPagePlace(place); });
}

SettingsForm securityForm(AppSettingsModel& model) {
  SettingsForm form;
  const bool setUp = model.signInSetUp;
  const std::string& hardwareNote = model.keyHardwareNote;
  const PlatformWords& words = platformWords();
  const std::string computer(words.thisComputer);
  if (model.isClientApp) {
    SettingsSection stay{"Stay signed in on " + computer, {}};
    stay.rows.push_back(value("Status", setUp ? "On" : "Off"));
    stay.rows.push_back(setUp ? forgetButton(model, "Forget " + computer)
                              : placeButton(model, "Set up on " + computer + "\u2026", SettingsPlace::signedInDevices));
    stay.rows.push_back(note("It is turned on in the portal, under Settings \u2192 Sign-in & security."));
    if (!hardwareNote.empty()) stay.rows.push_back(note(hardwareNote));
    form.sections.push_back(std::move(stay));
  } else {
    SettingsSection key{capitalized(words.keySignIn) + " to the console", {}};
    key.rows.push_back(value(std::string(words.thisComputersTitle), setUp ? "Set up" : "Not set up"));
    key.rows.push_back(
        setUp ? forgetButton(model, "Remove from " + computer)
              : placeButton(model, "Set up " + std::string(words.keySignIn) + "\u2026", SettingsPlace::setUpDeviceKey));
    key.rows.push_back(placeButton(model, "Open Saved devices\u2026", SettingsPlace::savedDevices));
    if (!hardwareNote.empty()) key.rows.push_back(note(hardwareNote));
    form.sections.push_back(std::move(key));
  }
  SettingsSection lock{"Lock", {}};
  std::vector<std::string> minuteTitles;
  for (int minutes : lockAfterChoices) minuteTitles.push_back(lockAfterChoiceTitle(minutes));
  lock.rows.push_back(choice(lockAfterTitle(), minuteTitles,
                             indexOf(lockAfterChoices, model.settings->lockAfterMinutes),
                             editing(model, [](AppSettings& next, std::size_t index) {
                               if (index < lockAfterChoices.size()) next.lockAfterMinutes = lockAfterChoices[index];
                             })));
  lock.rows.push_back(note(lockAwayNote()));
  lock.rows.push_back(note(lockWithoutTouchIDNote()));
  form.sections.push_back(std::move(lock));
  return form;
}

SettingsForm notificationsForm(AppSettingsModel& model) {
  SettingsForm form;
  if (model.isClientApp) {
    SettingsSection reminders{"Reminders", {}};
    const PlatformWords& words = platformWords();
    reminders.rows.push_back(toggle("Show reminders on " + std::string(words.thisComputer),
                                    model.settings->remindersShown,
                                    editing(model, [](AppSettings& next, bool on) { next.remindersShown = on; })));
    reminders.rows.push_back(value(std::string(words.desktopTitle), model.notificationStatus));
    reminders.rows.push_back(note("The first time, turn reminders on in the portal, under Settings \u2192 "
                                  "Notifications & reminders: " +
                                  std::string(words.desktopInText) + " asks you then."));
    reminders.rows.push_back(
        button("Open Notification settings\u2026", [&model] { model.openNotificationSettings(); }));
    form.sections.push_back(std::move(reminders));
    return form;
  }
  SettingsSection notify{"Notify me about", {}};
  for (AdminAlertKind kind : allAdminAlertKinds) {
    notify.rows.push_back(toggle(std::string(adminAlertWords(kind).setting), model.settings->adminAlerts.contains(kind),
                                 [&model, kind](bool on) { model.setAdminAlert(kind, on); }));
  }
  notify.rows.push_back(note(adminAlertsNote()));
  form.sections.push_back(std::move(notify));

  SettingsSection system{std::string(platformWords().desktopTitle), {}};
  const AdminAlertPermission permission = model.alertPermission;
  system.rows.push_back(value("Notifications", std::string(adminAlertPermissionWords(permission))));
  if (permission == AdminAlertPermission::notAsked) {
    system.rows.push_back(button("Allow notifications\u2026", [&model] { model.askNotificationPermission(); }));
  } else if (permission == AdminAlertPermission::denied) {
    system.rows.push_back(button("Open Notification settings\u2026", [&model] { model.openNotificationSettings(); }));
  }
  form.sections.push_back(std::move(system));
  return form;
}

}  // namespace

std::string lockAfterTitle() {
  return "Lock with " + std::string(platformWords().lockUnlocker) + " after the app is away for";
}
std::string lockAwayNote() { return std::string(platformWords().awayMeans); }
std::string lockWithoutTouchIDNote() { return std::string(platformWords().passwordNote); }

SettingsHeader settingsHeader(bool clientApp) {
  return {"Quellmoor", clientApp ? "Client Portal" : "Provider Console", "Quellmoor"};
}

// The array is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::array<SettingsTabLabel, 4>& settingsTabLabels() {
  static const std::array<SettingsTabLabel, 4> labels{{
      {SettingsTab::general, "General", "gearshape"},
      {SettingsTab::security, "Sign-in & security", "lock.shield"},
      {SettingsTab::notifications, "Notifications", "bell.badge"},
      {SettingsTab::about, "About", "info.circle"},
  }};
  return labels;
}

// Leaves out the switch state, selected index, value text and handlers. A toggle going from off to
// on keeps its shape, while a new title or list of choices does not. For a confirmation only its
// presence counts, not its wording.
bool SettingsRow::sameShape(const SettingsRow& other) const {
  return kind == other.kind && title == other.title && choices == other.choices &&
         confirmation.has_value() == other.confirmation.has_value();
}

bool SettingsForm::sameShape(const SettingsForm& other) const {
  // Passing both end iterators makes lists of different length unequal, so an added or removed
  // section or row is a new shape and neither list is read past its end.
  return std::equal(sections.begin(), sections.end(), other.sections.begin(), other.sections.end(),
                    [](const SettingsSection& a, const SettingsSection& b) {
                      return a.title == b.title &&
                             std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(),
                                        [](const SettingsRow& x, const SettingsRow& y) { return x.sameShape(y); });
                    });
}

SettingsForm settingsForm(AppSettingsModel& model, SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return generalForm(model);
    case SettingsTab::security: return securityForm(model);
    case SettingsTab::notifications: return notificationsForm(model);
    // Empty on purpose: this tab's content comes from settingsAbout.
    case SettingsTab::about: return {};
  }
  return {};
}

SettingsAbout settingsAbout(const AppSettingsModel& model, std::string copyright) {
  SettingsAbout about{model.appName, "Version " + model.version, {}, std::move(copyright)};
  // Links without an address are skipped, so the list holds up to four entries, in the order of
  // the calls below.
  auto link = [&about](std::string title, const std::optional<Url>& url) {
    if (url) about.links.push_back({std::move(title), *url});
  };
  link("Website", model.websiteURL);
  link("Help", model.helpURL);
  link("Crisis Support", model.crisisURL);
  link("Check for Updates", model.updatesURL);
  return about;
}

}  // namespace qlm
