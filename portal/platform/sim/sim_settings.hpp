#pragma once
// The simulated settings window, About panel, login item, bundle
// information and background queue, with drivers for the user.
#include "portal/platform/app_bundle.hpp"
#include "portal/platform/background_queue.hpp"
#include "portal/platform/login_item.hpp"
#include "portal/platform/settings_window.hpp"
#include "portal/settings/settings_form.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qlm::sim {

// The Mac's title bar: a frame is this much taller than its content.
inline constexpr double simTitleBarHeight = 28;

class SimSettingsWindow : public SettingsWindow {
 public:
  void center() override { ++centerCount; }
  void makeKeyAndOrderFront() override;
  void orderOut() override;
  bool isVisible() const override { return visible; }
  void close() override;
  SettingsFrame frame() const override { return currentFrame; }
  SettingsFrame frameForContentSize(Size size) const override;
  void setFrame(const SettingsFrame& next, bool animate) override;

  // Drivers: what the window shows now, and the user's hands on it. A row is
  // found by its title in the shown tab; each driver is false when the row
  // is missing.
  SettingsForm form() const;
  std::vector<std::string> rowTitles() const;
  std::optional<SettingsRow> row(const std::string& title) const;
  void chooseTab(SettingsTab tab) { model->tab = tab; }
  bool flip(const std::string& title, bool on);
  bool choose(const std::string& title, const std::string& choiceTitle);
  // A button that asks first leaves its question up (`question`) until answered.
  bool press(const std::string& title);
  bool answerQuestion(bool confirm);
  // The window gets the keyboard focus back (the user clicks into it).
  void focus();

  SettingsWindowShape shape;
  std::shared_ptr<AppSettingsModel> model;
  std::function<void()> becameKey;
  bool visible = false;
  bool key = false;
  int centerCount = 0;
  int frontCount = 0;
  int orderOutCount = 0;
  SettingsFrame currentFrame;
  std::vector<std::pair<SettingsFrame, bool>> framesSet;  // with whether animated
  std::optional<ForgetSignInQuestion> question;

 private:
  std::function<void()> questionConfirmed_;
};

class SimSettingsWindowSystem : public SettingsWindowSystem {
 public:
  std::shared_ptr<SettingsWindow> makeSettingsWindow(const SettingsWindowShape& shape,
                                                     std::shared_ptr<AppSettingsModel> model,
                                                     std::function<void()> becameKey) override;
  void showAboutPanel(const AboutPanelOptions& options) override {
    aboutPanels.push_back(options);
    aboutShown = true;
  }
  void orderOutAboutPanel() override { aboutShown = false; }

  // Where a new window's frame starts, before it is centred.
  SettingsFrame startFrame{100, 500, settingsWindowWidth, 400};
  std::vector<std::shared_ptr<SimSettingsWindow>> made;
  std::vector<AboutPanelOptions> aboutPanels;
  bool aboutShown = false;
};

class SimLoginItem : public LoginItem {
 public:
  LoginItemStatus status() const override { return current; }
  bool registerItem() override;
  bool unregister() override;
  void openSystemSettingsLoginItems() override { ++settingsOpened; }

  LoginItemStatus current = LoginItemStatus::notRegistered;
  bool refuses = false;  // the system says no to both changes
  int registers = 0;
  int unregisters = 0;
  int settingsOpened = 0;
};

class SimAppBundle : public AppBundle {
 public:
  const PlistDictionary& infoDictionary() const override { return info; }
  PlistDictionary info;
};

// A real worker thread, as on the system: a test waits for it with drain().
class SimBackgroundQueue : public BackgroundQueue {
 public:
  SimBackgroundQueue() = default;
  SimBackgroundQueue(const SimBackgroundQueue&) = delete;
  SimBackgroundQueue& operator=(const SimBackgroundQueue&) = delete;
  ~SimBackgroundQueue() override;
  void async(UniqueFunction<void()> work) override;
  // Blocks until every piece given so far has run.
  void drain();
  int submitted() const { return submitted_; }

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<UniqueFunction<void()>> work_;
  bool busy_ = false;
  bool stopping_ = false;
  int submitted_ = 0;
  std::thread worker_;
};

}  // namespace qlm::sim
