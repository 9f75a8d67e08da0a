#pragma once
// Which of the app's windows come back when the hidden app is shown again:
// only those on screen when it hid (one the user closed or the lock took off
// screen meanwhile stays off), and never the settings window or the About
// panel while the app is locked.
namespace qlm {

struct HiddenWindow {
  bool shownAtHide = false;
  // The settings window and the About panel: what they show the lock hides.
  bool showsSettings = false;
};

bool restoresAtUnhide(const HiddenWindow& window, bool locked);

}  // namespace qlm
