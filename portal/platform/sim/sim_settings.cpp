/*
 * Keeps a settings window, login item and work queue in memory, so that a test can act as the user
 * and read what the app did. The window stores no rows. Its drivers rebuild the form from the
 * shared model, find a row by title and call that row's action, which changes the model that the
 * next look is built from. The queue runs its work on one real thread, with its state guarded by a
 * mutex.
 */
#include "portal/platform/sim/sim_settings.hpp"

#include <algorithm>

namespace qlm::sim {

void SimSettingsWindow::makeKeyAndOrderFront() {
  const bool wasKey = key;
  visible = true;
  key = true;
  ++frontCount;
  // Called only when the window goes from not key to key, and after the flags are set, so the
  // callback already sees a visible key window.
  if (!wasKey && becameKey) becameKey();
}

void SimSettingsWindow::orderOut() {
  visible = false;
  key = false;
  ++orderOutCount;
}

void SimSettingsWindow::close() {
  visible = false;
  key = false;
  // With the question gone, answerQuestion() returns false and the held action can't run.
  question.reset();
}

SettingsFrame SimSettingsWindow::frameForContentSize(Size size) const {
  // The origin stays and only the height grows: content of 600 by 400 gives a frame of 600 by 428.
  return {currentFrame.x, currentFrame.y, size.width, size.height + simTitleBarHeight};
}

void SimSettingsWindow::setFrame(const SettingsFrame& next, bool animate) {
  currentFrame = next;
  framesSet.emplace_back(next, animate);
}

SettingsForm SimSettingsWindow::form() const { return settingsForm(*model, model->tab); }

std::vector<std::string> SimSettingsWindow::rowTitles() const {
  std::vector<std::string> titles;
  for (const auto& section : form().sections) {
    for (const auto& each : section.rows) titles.push_back(each.title);
  }
  return titles;
}

namespace {
// The form is made again for every look, as the view redraws on each change;
// the row's actions act on the model, not on the form.
std::optional<SettingsRow> findRow(const SettingsForm& form, const std::string& title) {
  for (const auto& section : form.sections) {
    for (const auto& each : section.rows) {
      if (each.title == title) return each;
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<SettingsRow> SimSettingsWindow::row(const std::string& title) const { return findRow(form(), title); }

bool SimSettingsWindow::flip(const std::string& title, bool on) {
  auto found = findRow(form(), title);
  if (!found || found->kind != SettingsRowKind::toggle) return false;
  found->toggled(on);
  return true;
}

bool SimSettingsWindow::choose(const std::string& title, const std::string& choiceTitle) {
  auto found = findRow(form(), title);
  if (!found || found->kind != SettingsRowKind::choice) return false;
  auto at = std::find(found->choices.begin(), found->choices.end(), choiceTitle);
  if (at == found->choices.end()) return false;
  // The row takes the position in its list, not the title, so picking the third choice passes 2.
  found->chosen(static_cast<std::size_t>(at - found->choices.begin()));
  return true;
}

bool SimSettingsWindow::press(const std::string& title) {
  auto found = findRow(form(), title);
  if (!found || found->kind != SettingsRowKind::button) return false;
  if (found->confirmation) {
    question = found->confirmation;
    // The action is held back here; only answerQuestion(true) runs it.
    questionConfirmed_ = found->pressed;
    return true;
  }
  found->pressed();
  return true;
}

bool SimSettingsWindow::answerQuestion(bool confirm) {
  if (!question) return false;
  question.reset();
  // Question and action are both cleared before the action runs, so an action that presses another
  // asking button leaves the new question in place.
  auto confirmed = std::exchange(questionConfirmed_, nullptr);
  if (confirm && confirmed) confirmed();
  return true;
}

// Unlike makeKeyAndOrderFront(), this reports focus even if the window was key already.
void SimSettingsWindow::focus() {
  if (!visible) return;
  key = true;
  if (becameKey) becameKey();
}

std::shared_ptr<SettingsWindow> SimSettingsWindowSystem::makeSettingsWindow(const SettingsWindowShape& shape,
                                                                            std::shared_ptr<AppSettingsModel> model,
                                                                            std::function<void()> becameKey) {
  auto window = std::make_shared<SimSettingsWindow>();
  window->shape = shape;
  window->model = std::move(model);
  window->becameKey = std::move(becameKey);
  // Only the origin comes from startFrame; the size follows the shape's content plus the title
  // bar.
  window->currentFrame = {startFrame.x, startFrame.y, shape.contentSize.width,
                          shape.contentSize.height + simTitleBarHeight};
  made.push_back(window);
  return window;
}

bool SimLoginItem::registerItem() {
  ++registers;
  // A refused attempt is still counted, but the status stays as it was.
  if (refuses) return false;
  current = LoginItemStatus::enabled;
  return true;
}

bool SimLoginItem::unregister() {
  ++unregisters;
  if (refuses) return false;
  current = LoginItemStatus::notRegistered;
  return true;
}

SimBackgroundQueue::~SimBackgroundQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker can't miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  // Waits for the work still queued as well, since run() leaves only once the queue is empty.
  if (worker_.joinable()) worker_.join();
}

void SimBackgroundQueue::async(UniqueFunction<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    ++submitted_;
    // The thread starts with the first piece of work; testing under the lock keeps two callers
    // from starting two.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void SimBackgroundQueue::drain() {
  std::unique_lock lock(mutex_);
  // An empty queue isn't enough: the last piece is taken out before it runs, and busy_ covers that
  // time.
  changed_.wait(lock, [this] { return work_.empty() && !busy_; });
}

void SimBackgroundQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return;
    auto next = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    // Work runs unlocked, so it may call async() itself without deadlock.
    lock.unlock();
    next();
    lock.lock();
    busy_ = false;
    // Wakes drain(), which waits on the same condition variable as the worker.
    changed_.notify_all();
  }
}

}  // namespace qlm::sim
