#pragma once
// The simulated application and the small services around it.
#include "portal/platform/application.hpp"
#include "portal/platform/away_signals.hpp"
#include "portal/platform/main_queue.hpp"
#include "portal/platform/notification_center.hpp"
#include "portal/platform/owner_authentication.hpp"
#include "portal/platform/trash.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::sim {

class SimApplication : public Application {
 public:
  void setDelegate(std::weak_ptr<ApplicationDelegate> value) override { delegate = value; }
  // Like the system, a change of state is announced as an away signal.
  void hide() override;
  void unhide() override;
  bool isHidden() const override { return hidden; }
  bool isActive() const override { return active; }
  void activate() override;
  void setRegularActivationPolicy() override { regularPolicy = true; }
  void terminate() override;
  void setMainMenu(const std::vector<Menu>& menus, std::weak_ptr<MenuTarget> target) override;
  void validateMenuItems() override;
  void setDockMenuProvider(std::weak_ptr<DockMenuProvider> provider) override { dockProvider = provider; }
  void setLogoutInhibitor(const std::optional<std::string>& reason) override { logoutInhibitor = reason; }

  // Drivers. A menu item is found by its menu's title and its own title.
  const MenuItem* findItem(const std::string& menuTitle, const std::string& itemTitle) const;
  // Whether the item would be enabled now.
  bool isEnabled(const std::string& menuTitle, const std::string& itemTitle) const;
  // Whether the menu shows it enabled: the answer of the last validation.
  bool isShownEnabled(const std::string& menuTitle, const std::string& itemTitle) const;
  // Picks an item: false when it is missing or disabled; standard actions are only recorded.
  bool choose(const std::string& menuTitle, const std::string& itemTitle);
  std::optional<Menu> dockMenu() const;
  bool chooseDockItem(const std::string& title);

  std::weak_ptr<ApplicationDelegate> delegate;
  // Set by the platform: hiding, unhiding and becoming active are announced here.
  std::function<void(AwaySignal)> announce;
  bool hidden = false;
  bool active = true;
  bool regularPolicy = false;
  int activateCount = 0;
  int terminateRequests = 0;
  bool terminated = false;
  std::vector<Menu> mainMenu;
  std::weak_ptr<MenuTarget> menuTarget;
  // By menu title and item title, as last validated.
  std::map<std::pair<std::string, std::string>, bool> shownEnabled;
  int menuValidations = 0;
  std::weak_ptr<DockMenuProvider> dockProvider;
  std::vector<MenuAction> standardActionsPerformed;
  std::optional<std::string> logoutInhibitor;
};

class SimDockTile : public DockTile {
 public:
  void setBadgeLabel(const std::optional<std::string>& value, std::int64_t shownCount) override {
    label = value;
    count = shownCount;
    history.push_back(value);
  }
  std::optional<std::string> label;
  std::int64_t count = 0;
  std::vector<std::optional<std::string>> history;
};

class SimSystemOpener : public SystemOpener {
 public:
  void open(const Url& url) override { opened.push_back(url); }
  std::vector<Url> opened;
};

class SimDefaults : public DefaultsStore {
 public:
  PlistStore dictionaryRepresentation() const override { return store; }
  void set(const std::string& key, const PlistValue& value) override {
    store.insert_or_assign(key, value);
    writes.push_back(key);
    ++storeWrites;
  }
  void setValues(const PlistStore& entries) override {
    for (const auto& [key, value] : entries) {
      store.insert_or_assign(key, value);
      writes.push_back(key);
    }
    ++storeWrites;
  }
  PlistStore store;
  // Every key written, and how many times the store as a whole was written.
  std::vector<std::string> writes;
  int storeWrites = 0;
};

class SimErrorLog : public ErrorLog {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  bool contains(std::string_view line) const;
  std::vector<std::string> lines;
};

// Prompts wait until the test answers them, from another thread as the real service may.
class SimOwnerAuthentication : public OwnerAuthentication {
 public:
  struct Prompt {
    std::string reason;
    Once<bool> reply;
  };
  std::unique_ptr<AuthenticationContext> makeContext() override;

  // Answers the oldest open prompt on a thread of its own; false when none is open.
  bool replyFromAnotherThread(bool success);
  std::size_t openPrompts() const;

  bool canEvaluate = true;
  std::vector<std::shared_ptr<Prompt>> prompts;
  int contextsMade = 0;
};

class SimAwaySignals : public AwaySignalSource {
 public:
  explicit SimAwaySignals(MainQueue& queue) : queue_(queue) {}
  void observe(std::weak_ptr<AwayObserver> value, std::shared_ptr<Window> window) override {
    observer = value;
    mainWindow = window;
    ++registrations;
  }
  // Driver: the signal is delivered on the main queue.
  void send(AwaySignal signal);

  std::weak_ptr<AwayObserver> observer;
  std::shared_ptr<Window> mainWindow;
  int registrations = 0;

 private:
  MainQueue& queue_;
};

class SimTrash : public Trash {
 public:
  FileKind kindOf(const Url& fileUrl) override;
  bool moveToTrash(const Url& fileUrl) override;

  // Keyed by the standardized file path.
  std::map<std::string, FileKind> files;
  bool moveFails = false;
  std::vector<std::string> trashed;
};

}  // namespace qlm::sim
