#pragma once
// Stand-ins for the window, the queues and the system, for controller tests.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "uninstaller/controller/task_queues.hpp"
#include "uninstaller/controller/uninstaller_view.hpp"
#include "uninstaller/system/discovery.hpp"
#include "uninstaller/system/removal_actions.hpp"

namespace qlm::test {

// Runs nothing by itself: the test pumps the queues.
class ManualQueues final : public TaskQueues {
 public:
  void runInBackground(std::function<void()> work) override { background.push_back(std::move(work)); }
  void runOnMain(std::function<void()> work) override { main.push_back(std::move(work)); }
  // Chooses the queue afresh before each item, and main work gets a turn only while no background
  // work waits. With B1 and M1 queued and B1 adding M2, the order is B1, M1, M2. It ends when both
  // are empty, so work that keeps queueing itself would loop for ever.
  void drain() {
    while (!background.empty() || !main.empty()) {
      auto& queue = background.empty() ? main : background;
      // Taken off the queue before it runs, so that a nested drain() inside the work goes on with
      // the next item instead of starting this one again.
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> background, main;
};

class FakeView final : public UninstallerView {
 public:
  void setStatus(const std::string& text) override { status = text; }
  void setControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
  void showCopyBoxes(const std::vector<CopyBox>& shown) override {
    boxes = shown;
    // New boxes start unticked, and the list gets their number, which bounds the index
    // setCopyBoxTicked accepts.
    ticked.assign(shown.size(), false);
  }
  // at() throws for an index beyond the boxes last shown, so a wrong index surfaces in the test.
  void setCopyBoxTicked(std::size_t index, bool value) override { ticked.at(index) = value; }
  void setCopyBoxesEnabled(bool enabled) override { boxesEnabled = enabled; }
  void setKeyBox(bool visible, bool value) override {
    keyVisible = visible;
    keyTicked = value;
  }
  // Holds one callback only: a second alert before an answer replaces the first one's callback,
  // while both alerts stay listed.
  void ask(const Alert& alert, std::function<void(std::size_t)> answer) override {
    alerts.push_back(alert);
    pendingAnswer = std::move(answer);
  }
  void showReport(const std::vector<std::string>& lines) override { report = lines; }

  // Needs an alert on hold; calling an empty std::function throws std::bad_function_call.
  void answer(std::size_t button) {
    // Detached and cleared first, because the callback may call ask() again and clearing
    // afterwards would drop the new callback.
    auto pending = std::move(pendingAnswer);
    pendingAnswer = nullptr;
    pending(button);
  }

  std::string status;
  bool controlsEnabled = true;
  bool boxesEnabled = true;
  std::vector<CopyBox> boxes;
  std::vector<bool> ticked;
  // Both start true, so a false seen later proves that setKeyBox was called.
  bool keyVisible = true;
  bool keyTicked = true;
  std::vector<Alert> alerts;
  std::function<void(std::size_t)> pendingAnswer;
  // Empty until showReport runs, which tells no report from a report without lines.
  std::optional<std::vector<std::string>> report;
};

// Bundles in memory: path -> (bundle id, version).
class FakeDiscovery final : public DiscoverySystem {
 public:
  std::map<std::string, std::pair<std::string, std::string>> bundles;
  std::vector<std::string> spotlight(const std::string&) override {
    std::vector<std::string> paths;
    for (const auto& [path, info] : bundles) paths.push_back(path);
    return paths;
  }
  std::vector<std::string> walk(const std::string&, int) override { return {}; }
  std::optional<std::string> teamIdentifier(const std::string&) override { return std::nullopt; }
  std::optional<PropertyDict> readPropertyList(const std::string& path) override {
    const std::string suffix = "/Contents/Info.plist";
    // Cuts the suffix by length to get back to the map key: "/A/Q.app/Contents/Info.plist" gives
    // "/A/Q.app". The ending is not compared, so callers must pass a path that has it.
    auto found = bundles.find(path.substr(0, path.size() - suffix.size()));
    if (found == bundles.end()) return std::nullopt;
    PropertyDict dict{{"CFBundleIdentifier", PropertyValue{found->second.first}}};
    // An empty version leaves the key out, which is how a test makes a bundle without one.
    if (!found->second.second.empty()) dict["CFBundleShortVersionString"] = PropertyValue{found->second.second};
    return dict;
  }
  std::vector<std::string> listFolder(const std::string&) override { return {}; }
  std::optional<std::string> readSmallFile(const std::string&, std::size_t) override { return std::nullopt; }
  bool searchCutShort() override { return cutShort; }
  bool cutShort = false;
};

// Scripted results; records every action as one line.
class FakeActions final : public RemovalActions {
 public:
  std::set<std::string> stillOpen;
  std::map<std::string, TrashResult> trashResults;  // default: moved to /T/<name>
  std::set<std::string> adminMoves;                 // paths the administrator move succeeds for
  std::set<std::string> existing;
  std::map<std::string, std::vector<std::string>> packaged;  // path -> the packages that own it
  bool packageService = false;                               // whether removePackages succeeds
  std::map<std::string, bool> keychainResults;               // first service -> result (default true)
  int dockTiles = 0;
  std::map<std::string, TimerRemoval> timers;  // bundle id -> what removing its timer gives (default: none left)
  std::vector<std::string> calls;
  std::vector<std::string> log;
  bool logWritable = true;
  std::set<std::string> dockTilesAskedFor;

  // Called after the quit is recorded but before stillOpen is read, so it can still change which
  // copies count as open.
  std::function<void()> whileQuitting;  // runs inside the quit wait

  std::set<std::string> quitOpenCopies(const std::vector<UninstallPolicy::Copy>& chosen) override {
    calls.push_back("quit " + std::to_string(chosen.size()));
    if (whileQuitting) whileQuitting();
    return stillOpen;
  }
  std::optional<std::vector<std::string>> owningPackages(const std::string& path) override {
    auto found = packaged.find(path);
    if (found == packaged.end()) return std::nullopt;
    return found->second;
  }
  bool removePackages(const std::vector<std::string>& packages) override {
    std::string line = "remove-packages";
    for (const auto& package : packages) line += " " + package;
    calls.push_back(line);
    return packageService;
  }
  TrashResult moveToTrash(const std::string& path) override {
    calls.push_back("trash " + path);
    auto found = trashResults.find(path);
    if (found != trashResults.end()) return found->second;
    return TrashMoved{"/T/" + UninstallPolicy::lastComponent(path)};
  }
  std::map<std::string, std::string> moveToTrashAsAdministrator(const std::vector<std::string>& paths) override {
    std::string line = "admin";
    std::map<std::string, std::string> moved;
    for (const auto& path : paths) {
      line += " " + path;
      if (adminMoves.count(path) > 0) moved[path] = "/T/admin/" + UninstallPolicy::lastComponent(path);
    }
    calls.push_back(line);
    return moved;
  }
  void forget(const std::string& path) override { calls.push_back("forget " + path); }
  int takeDockTiles(const std::set<std::string>& removed) override {
    dockTilesAskedFor = removed;
    calls.push_back("dock " + std::to_string(removed.size()));
    return removed.empty() ? 0 : dockTiles;
  }
  bool removeKeychainRecords(const std::vector<std::string>& services) override {
    calls.push_back("keychain " + services.front());
    auto found = keychainResults.find(services.front());
    return found == keychainResults.end() || found->second;
  }
  bool writeLog(std::string_view action, const std::string& path) override {
    log.push_back(std::string(action) + " " + path);
    return logWritable;
  }
  bool itemExists(const std::string& path) override { return existing.count(path) > 0; }
  std::vector<std::string> platformDataPaths(const std::string& bundleID) override {
    return {"/home/me/.config/" + bundleID};
  }
  void removePreferencesDomain(const std::string& bundleID) override { calls.push_back("defaults " + bundleID); }
  std::optional<TimerRemoval> removeReminderTimer(const std::string& bundleID) override {
    calls.push_back("timer " + bundleID);
    auto found = timers.find(bundleID);
    if (found == timers.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace qlm::test
