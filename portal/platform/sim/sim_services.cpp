#include "portal/platform/sim/sim_services.hpp"

#include <thread>

namespace qlm::sim {

void SimApplication::activate() {
  const bool wasActive = active;
  active = true;
  ++activateCount;
  // Each call is counted, but only a change from inactive to active is announced. As active starts
  // out true, a first activate announces nothing unless the flag was cleared.
  if (!wasActive && announce) announce(AwaySignal::applicationBecameActive);
}

void SimApplication::hide() {
  if (hidden) return;
  hidden = true;
  if (announce) announce(AwaySignal::applicationHidden);
}

void SimApplication::unhide() {
  if (!hidden) return;
  hidden = false;
  if (announce) announce(AwaySignal::applicationUnhidden);
}

void SimApplication::terminate() {
  ++terminateRequests;
  auto target = delegate.lock();
  if (!target) {
    terminated = true;
    return;
  }
  // The delegate may answer later, so terminated can still be false when this returns. Once it is
  // true, a later refusal does not undo it.
  target->applicationShouldTerminate(Once<bool>([this](bool agreed) { terminated = terminated || agreed; }, true));
}

void SimApplication::setMainMenu(const std::vector<Menu>& menus, std::weak_ptr<MenuTarget> target) {
  mainMenu = menus;
  menuTarget = target;
  // The new menus and target must already be in place here, because isEnabled reads both; clearing
  // drops the entries of the former menu.
  shownEnabled.clear();
  for (const auto& menu : mainMenu) {
    for (const auto& item : menu.items) {
      if (!item.separator) shownEnabled[{menu.title, item.title}] = isEnabled(menu.title, item.title);
    }
  }
}

void SimApplication::validateMenuItems() {
  ++menuValidations;
  // Until this runs, isShownEnabled keeps giving the old answer even if the target has changed its
  // mind.
  for (auto& [titles, enabled] : shownEnabled) enabled = isEnabled(titles.first, titles.second);
}

namespace {
const MenuItem* findIn(const std::vector<MenuItem>& items, const std::string& title) {
  for (const auto& item : items) {
    if (!item.separator && item.title == title) return &item;
  }
  return nullptr;
}
}  // namespace

const MenuItem* SimApplication::findItem(const std::string& menuTitle, const std::string& itemTitle) const {
  for (const auto& menu : mainMenu) {
    // Only the first menu with this title is searched.
    if (menu.title == menuTitle) return findIn(menu.items, itemTitle);
  }
  return nullptr;
}

bool SimApplication::isEnabled(const std::string& menuTitle, const std::string& itemTitle) const {
  const MenuItem* item = findItem(menuTitle, itemTitle);
  if (!item) return false;
  if (!item->action) return true;
  auto target = menuTarget.lock();
  // Standard items need no target, but one that has an opinion is asked.
  if (!target) return isStandardMenuAction(*item->action);
  return target->validateMenuItem(*item);
}

bool SimApplication::isShownEnabled(const std::string& menuTitle, const std::string& itemTitle) const {
  auto found = shownEnabled.find({menuTitle, itemTitle});
  return found != shownEnabled.end() && found->second;
}

bool SimApplication::choose(const std::string& menuTitle, const std::string& itemTitle) {
  const MenuItem* item = findItem(menuTitle, itemTitle);
  // Goes by the live state, not the shown one. An item without an action counts as enabled yet
  // cannot be chosen.
  if (!item || !item->action || !isEnabled(menuTitle, itemTitle)) return false;
  if (isStandardMenuAction(*item->action)) {
    standardActionsPerformed.push_back(*item->action);
    return true;
  }
  MenuItem copy = *item;  // the target may rebuild the menu
  if (auto target = menuTarget.lock()) target->performMenuAction(copy);
  return true;
}

std::optional<Menu> SimApplication::dockMenu() const {
  auto provider = dockProvider.lock();
  if (!provider) return std::nullopt;
  return provider->applicationDockMenu();
}

bool SimApplication::chooseDockItem(const std::string& title) {
  auto menu = dockMenu();
  if (!menu) return false;
  const MenuItem* item = findIn(menu->items, title);
  if (!item) return false;
  // Unlike choose, this does not ask whether the item is enabled.
  if (auto target = menuTarget.lock()) target->performMenuAction(*item);
  return true;
}

bool SimErrorLog::contains(std::string_view line) const {
  for (const auto& each : lines) {
    if (each == line) return true;
  }
  return false;
}

namespace {
class SimAuthenticationContext : public AuthenticationContext {
 public:
  explicit SimAuthenticationContext(SimOwnerAuthentication& owner) : owner_(owner) {}
  bool canEvaluateOwnerPolicy() override { return owner_.canEvaluate; }
  void evaluateOwnerPolicy(const std::string& reason, Once<bool> reply) override {
    // The reply is stored rather than called, so the evaluation stays open after this returns.
    owner_.prompts.push_back(
        std::make_shared<SimOwnerAuthentication::Prompt>(SimOwnerAuthentication::Prompt{reason, std::move(reply)}));
  }

 private:
  SimOwnerAuthentication& owner_;
};
}  // namespace

std::unique_ptr<AuthenticationContext> SimOwnerAuthentication::makeContext() {
  ++contextsMade;
  return std::make_unique<SimAuthenticationContext>(*this);
}

std::size_t SimOwnerAuthentication::openPrompts() const {
  std::size_t open = 0;
  for (const auto& prompt : prompts) {
    if (!prompt->reply.answered()) ++open;
  }
  return open;
}

bool SimOwnerAuthentication::replyFromAnotherThread(bool success) {
  for (const auto& prompt : prompts) {
    if (prompt->reply.answered()) continue;
    std::thread service([prompt, success] { prompt->reply(success); });
    // Joining means the reply has finished on the other thread before the caller goes on. Answered
    // prompts stay in the list and are skipped next time.
    service.join();
    return true;
  }
  return false;
}

void SimAwaySignals::send(AwaySignal signal) {
  // The observer is taken at sending time, so registering another one before the queue runs does
  // not redirect the signal. If it has gone by then, the signal is dropped.
  queue_.post([target = observer, signal] {
    if (auto live = target.lock()) live->awaySignal(signal);
  });
}

FileKind SimTrash::kindOf(const Url& fileUrl) {
  auto path = fileUrl.standardizedPath();
  if (!path) return FileKind::unreadable;
  auto found = files.find(*path);
  return found == files.end() ? FileKind::absent : found->second;
}

bool SimTrash::moveToTrash(const Url& fileUrl) {
  auto path = fileUrl.standardizedPath();
  if (moveFails || !path) return false;
  // A path that is not in files also succeeds and is recorded as trashed.
  files.erase(*path);
  trashed.push_back(*path);
  return true;
}

}  // namespace qlm::sim
