#pragma once
// Whether the desktop prefers dark colours, and word when that changes: the
// freedesktop settings portal's "color-scheme" (org.freedesktop.appearance),
// read at start and followed through SettingChanged; without a portal
// answer, GTK's own prefer-dark setting.
#include <functional>
#include <memory>

namespace qlm::gtk {

class ColourScheme {
 public:
  ColourScheme();
  ~ColourScheme();
  ColourScheme(const ColourScheme&) = delete;
  ColourScheme& operator=(const ColourScheme&) = delete;

  bool prefersDark() const;
  // Called on the main thread whenever prefersDark() changes.
  std::function<void()> onChanged;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qlm::gtk
