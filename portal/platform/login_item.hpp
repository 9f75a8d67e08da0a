#pragma once
// The app's own entry among the programs the desktop starts at log-in. All
// calls on the main thread; each answers at once.
namespace qlm {

// The system's status, with the raw values `loginItemState` reads.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual LoginItemStatus status() const = 0;
  // False when the system refused; the status says what holds.
  virtual bool registerItem() = 0;
  virtual bool unregister() = 0;
  // Where the user approves or removes the app's start at log-in.
  virtual void openSystemSettingsLoginItems() = 0;
};

}  // namespace qlm
