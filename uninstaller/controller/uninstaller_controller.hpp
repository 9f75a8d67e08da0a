#pragma once
// The program's one window: the list of found copies with the old ones
// ticked, the two preset buttons, the data and key boxes, the confirmation
// and the removal run. Touches the view only on the main thread; discovery
// and the run go to the background queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/controller/task_queues.hpp"
#include "uninstaller/controller/uninstaller_view.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"
#include "uninstaller/system/discovery.hpp"
#include "uninstaller/system/removal_actions.hpp"

namespace qlm {

struct ControllerSystems {
  DiscoverySystem& discovery;
  RemovalActions& actions;
  TaskQueues& queues;
};

class UninstallerController {
 public:
  enum class State { searching, nothingFound, choosing, confirming, removing, done };

  UninstallerController(UninstallerView& view, ControllerSystems systems, std::string home,
                        std::optional<DiscoveryRules> rules);
  ~UninstallerController();
  UninstallerController(const UninstallerController&) = delete;
  UninstallerController& operator=(const UninstallerController&) = delete;

  // The window is up: disable the controls and search in the background.
  void launched();
  // `cutShort`: the search could not look everywhere, which the status says.
  void show(std::vector<UninstallPolicy::Copy> found, bool cutShort = false);
  std::string label(const UninstallPolicy::Copy& copy) const;
  void tick(const std::vector<UninstallPolicy::Copy>& copies);
  std::vector<UninstallPolicy::Copy> chosen() const;
  void choicesChanged();
  void chooseOld();
  void chooseAll();
  void setControls(bool enabled);
  void confirmRemoval();
  void confirmKeyRemoval(std::function<void(bool)> completion);
  void remove(std::vector<UninstallPolicy::Copy> copies, std::vector<PracticeMacApp> dataApps, bool removeKey);

  // The user's clicks on the boxes.
  void copyBoxToggled(std::size_t index, bool ticked);
  void dataBoxToggled(bool ticked);
  void keyBoxToggled(bool ticked);

  State state() const { return state_; }
  const std::vector<UninstallPolicy::Copy>& copies() const { return copies_; }
  bool keyBoxVisible() const { return keyVisible_; }
  bool keyBoxTicked() const { return keyTicked_; }

  static inline const std::string initialStatus = "Looking for copies of the apps\u2026";

 private:
  void showKeyBox(bool visible, bool ticked);
  // Work handed to the main thread does nothing once the controller is gone.
  std::function<void()> onMain(std::function<void(UninstallerController&)> work);

  UninstallerView& view_;
  ControllerSystems systems_;
  std::string home_;
  std::optional<DiscoveryRules> rules_;
  std::vector<UninstallPolicy::Copy> copies_;
  std::vector<bool> ticked_;
  bool dataTicked_ = true;
  bool keyVisible_ = false;
  bool keyTicked_ = false;
  State state_ = State::searching;
  std::shared_ptr<UninstallerController*> self_;
};

}  // namespace qlm
