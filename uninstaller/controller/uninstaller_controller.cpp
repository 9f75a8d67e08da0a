#include "uninstaller/controller/uninstaller_controller.hpp"

#include <algorithm>
#include <set>

#include "uninstaller/policy/platform_words.hpp"
#include "uninstaller/controller/removal_run.hpp"
#include "uninstaller/policy/utf8.hpp"

namespace qlm {
namespace {

using UninstallPolicy::Copy;

// Puts line feeds between lines only, so "a" and "b" give "a\nb" and an empty list gives an empty
// text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

UninstallerController::UninstallerController(UninstallerView& view, ControllerSystems systems, std::string home,
                                             std::optional<DiscoveryRules> rules)
    : view_(view),
      systems_(systems),
      home_(std::move(home)),
      rules_(std::move(rules)),
      self_(std::make_shared<UninstallerController*>(this)) {}

// Anyone still holding the shared pointer then reads null instead of the address of a destroyed
// controller.
UninstallerController::~UninstallerController() { *self_ = nullptr; }

// The check happens when the returned function runs, not when it is made. It must run on the
// thread that destroys the controller, or the controller could vanish between the check and the
// call.
std::function<void()> UninstallerController::onMain(std::function<void(UninstallerController&)> work) {
  std::weak_ptr<UninstallerController*> weak = self_;
  return [weak, work = std::move(work)] {
    auto owner = weak.lock();
    if (owner && *owner != nullptr) work(**owner);
  };
}

void UninstallerController::launched() {
  setControls(false);
  view_.setStatus(initialStatus);
  auto& discovery = systems_.discovery;
  auto& queues = systems_.queues;
  std::weak_ptr<UninstallerController*> weak = self_;
  // Captures copies of the home folder and rules and no pointer to this, so the controller may go
  // away during the search. The discovery system and the queues are held by reference and must
  // outlast the work.
  queues.runInBackground([&discovery, &queues, weak, home = home_, rules = rules_] {
    auto found = findCopies(discovery, home, rules);
    bool cutShort = discovery.searchCutShort();
    queues.runOnMain([weak, found = std::move(found), cutShort]() mutable {
      auto owner = weak.lock();
      if (owner && *owner != nullptr) (*owner)->show(std::move(found), cutShort);
    });
  });
}

void UninstallerController::show(std::vector<Copy> found, bool cutShort) {
  const std::string cutShortNote =
      cutShort ? " The search took too long and stopped before it had looked everywhere, so a copy may be missing."
               : "";
  copies_ = std::move(found);
  ticked_.assign(copies_.size(), false);
  std::vector<CopyBox> boxes;
  for (const auto& copy : copies_) boxes.push_back({label(copy), UninstallPolicy::displayPath(copy.path, home_)});
  view_.showCopyBoxes(boxes);
  if (copies_.empty()) {
    view_.setStatus("No copies of Quellmoor or Quellmoor Admin were found on " +
                    std::string(UninstallPolicy::platformWords().thisComputer) + "." + cutShortNote);
    systems_.actions.writeLog("found-none", home_);
    state_ = State::nothingFound;
    return;
  }
  for (const auto& copy : copies_) systems_.actions.writeLog("found", copy.path);
  auto count = copies_.size();
  view_.setStatus("Found " + std::to_string(count) + " " + (count == 1 ? "copy" : "copies") +
                  ". Old copies are selected." + cutShortNote);
  state_ = State::choosing;
  setControls(true);
  tick(UninstallPolicy::selection(copies_, UninstallPolicy::Choice::oldCopies));
}

std::string UninstallerController::label(const Copy& copy) const {
  auto app = UninstallPolicy::app(copy.bundleID);
  // A bundle ID that is not a known app falls back to the file name without its extension.
  std::string name = app ? app->name : UninstallPolicy::withoutExtension(UninstallPolicy::lastComponent(copy.path));
  std::string version = copy.version.empty() ? "" : " " + copy.version;
  std::string state = UninstallPolicy::isCurrent(copy) ? "current copy" : "old copy";
  // A check box title is one line: a line feed in a name must not break it.
  return UninstallPolicy::escapedForLine(name + version + " \u2014 " + UninstallPolicy::displayPath(copy.path, home_) +
                                         " (" + state + ")");
}

// Replaces the whole selection, matching by path. With copies a, b and c listed and only b passed
// in, ticked_ becomes false, true, false.
void UninstallerController::tick(const std::vector<Copy>& copies) {
  std::set<std::string> paths;
  for (const auto& copy : copies) paths.insert(copy.path);
  for (std::size_t i = 0; i < copies_.size(); ++i) ticked_[i] = paths.count(copies_[i].path) > 0;
  // A second loop, so the selection is complete before the window is told about any of it.
  for (std::size_t i = 0; i < copies_.size(); ++i) view_.setCopyBoxTicked(i, ticked_[i]);
  choicesChanged();
}

std::vector<Copy> UninstallerController::chosen() const {
  std::vector<Copy> result;
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    if (ticked_[i]) result.push_back(copies_[i]);
  }
  return result;
}

// Keeps the key tick while the offer stands and clears it when the offer goes. If the offer comes
// back, the user has to tick the box again.
void UninstallerController::choicesChanged() {
  if (UninstallPolicy::offersStaffKeyRemoval(chosen(), copies_)) {
    showKeyBox(true, keyTicked_);
  } else {
    showKeyBox(false, false);
  }
}

void UninstallerController::showKeyBox(bool visible, bool ticked) {
  keyVisible_ = visible;
  keyTicked_ = ticked;
  view_.setKeyBox(visible, ticked);
}

void UninstallerController::chooseOld() {
  tick(UninstallPolicy::selection(copies_, UninstallPolicy::Choice::oldCopies));
}

void UninstallerController::chooseAll() {
  tick(UninstallPolicy::selection(copies_, UninstallPolicy::Choice::everything));
}

void UninstallerController::setControls(bool enabled) { view_.setControlsEnabled(enabled); }

void UninstallerController::copyBoxToggled(std::size_t index, bool ticked) {
  // A click that arrives outside choosing, or for an index not in the list, changes nothing.
  if (index >= ticked_.size() || state_ != State::choosing) return;
  ticked_[index] = ticked;
  choicesChanged();
}

// The data box runs the same check as the copy boxes.
void UninstallerController::dataBoxToggled(bool ticked) {
  dataTicked_ = ticked;
  choicesChanged();
}

void UninstallerController::keyBoxToggled(bool ticked) {
  // Ignored while the box is hidden, so a hidden box is never ticked.
  if (keyVisible_) keyTicked_ = ticked;
}

void UninstallerController::confirmRemoval() {
  if (state_ != State::choosing) return;
  auto copies = chosen();
  if (copies.empty()) {
    view_.setStatus("Choose at least one copy to remove.");
    return;
  }
  std::vector<PracticeMacApp> dataApps;
  if (dataTicked_) dataApps = UninstallPolicy::appsWhoseDataGoes(copies, copies_);
  std::vector<std::string> dataItems;
  for (const auto& app : dataApps) {
    for (const auto& item : libraryItems(systems_.actions, app, home_)) {
      if (systems_.actions.itemExists(item)) dataItems.push_back(item);
    }
  }
  bool removeKey = keyVisible_ && keyTicked_;

  std::vector<std::string> body;
  for (const auto& copy : copies) body.push_back("\u2022 " + label(copy));
  if (!dataItems.empty()) {
    body.push_back("And what the app kept in " + std::string(UninstallPolicy::platformWords().dataFolder) + ":");
    for (const auto& item : dataItems) body.push_back("\u2022 " + UninstallPolicy::displayPath(item, home_));
  }
  if (!UninstallPolicy::keychainServicesWithData(dataApps).empty()) {
    const std::string computer(UninstallPolicy::platformWords().thisComputer);
    if (dataItems.empty()) body.push_back("And what the app kept on " + computer + ":");
    body.push_back("\u2022 \u201cStay signed in on " + computer + "\u201d, if it was on");
  }
  Alert alert;
  alert.message = copies.size() == 1 ? "Move this copy to the Trash?"
                                     : "Move these " + std::to_string(copies.size()) + " copies to the Trash?";
  alert.informativeText =
      joined(body) + "\n\nA copy that is open is asked to quit first. You can put anything back from the Trash.";
  alert.buttons = {"Move to Trash", "Cancel"};
  alert.cancelButton = 1;
  state_ = State::confirming;
  view_.ask(alert, [this, weak = std::weak_ptr(self_), copies, dataApps, removeKey](std::size_t button) {
    auto owner = weak.lock();
    if (!owner || *owner == nullptr) return;
    if (button != 0) {
      state_ = State::choosing;
      return;
    }
    systems_.queues.runOnMain(onMain([copies, dataApps, removeKey](UninstallerController& self) {
      if (!removeKey) {
        self.remove(copies, dataApps, false);
        return;
      }
      self.confirmKeyRemoval([&self, copies, dataApps](bool answer) { self.remove(copies, dataApps, answer); });
    }));
  });
}

void UninstallerController::confirmKeyRemoval(std::function<void(bool)> completion) {
  Alert alert;
  const UninstallPolicy::PlatformWords& words = UninstallPolicy::platformWords();
  alert.message = "Also remove " + std::string(words.thisComputers) + " " + std::string(words.keySignIn) +
                  " to the Provider Console?";
  alert.informativeText = "You\u2019ll sign in with the emailed code and your authenticator code until you add " +
                          std::string(words.thisComputer) +
                          " again under Settings \u2192 My settings \u2192 Saved devices. " +
                          std::string(words.desktopAsks);
  alert.buttons = {"Keep it", "Remove sign-in"};
  alert.destructiveButton = 1;
  alert.cancelButton = 0;  // dismissing keeps the key
  view_.ask(alert, [this, completion = std::move(completion)](std::size_t button) {
    bool answer = button == 1;
    systems_.queues.runOnMain(onMain([completion, answer](UninstallerController&) { completion(answer); }));
  });
}

void UninstallerController::remove(std::vector<Copy> copies, std::vector<PracticeMacApp> dataApps, bool removeKey) {
  if (state_ == State::removing || state_ == State::done) return;  // one run per program start
  state_ = State::removing;
  setControls(false);
  view_.setCopyBoxesEnabled(false);
  view_.setStatus("Removing\u2026");
  // copies_ goes along as the full list of found copies, which the run needs to tell whether an
  // app is entirely gone.
  RemovalRequest request{std::move(copies), std::move(dataApps), copies_, removeKey};
  auto& actions = systems_.actions;
  auto& queues = systems_.queues;
  std::weak_ptr<UninstallerController*> weak = self_;
  queues.runInBackground([&actions, &queues, weak, request = std::move(request), home = home_] {
    auto report = runRemoval(actions, request, home);
    queues.runOnMain([weak, report = std::move(report)] {
      auto owner = weak.lock();
      if (!owner || *owner == nullptr) return;
      auto& self = **owner;
      self.view_.showReport(report);
      self.view_.setStatus("Done.");
      // Final state: the controls stay disabled, and remove() refuses to start again.
      self.state_ = State::done;
    });
  });
}

}  // namespace qlm
