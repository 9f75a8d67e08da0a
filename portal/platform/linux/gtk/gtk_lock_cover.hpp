#pragma once
// The lock cover drawn over a window's content: the title, the "Unlock"
// button and, while the owner is asked, the password field PAM checks.
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/linux/gtk/password_prompt.hpp"
#include "portal/platform/linux/gtk/widget_css.hpp"
#include "portal/platform/lock_cover.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkOverlay GtkOverlay;
typedef struct _GtkButton GtkButton;
typedef struct _GtkPasswordEntry GtkPasswordEntry;
typedef struct _GtkEventControllerKey GtkEventControllerKey;

namespace qlm::gtk {

// Our virtual key codes for the keys the cover reacts to, as the core's key
// rule numbers them; every other key reports keyCodeOther.
inline constexpr std::uint16_t keyCodeReturn = 36;
inline constexpr std::uint16_t keyCodeKeypadEnter = 76;
inline constexpr std::uint16_t keyCodeOther = 0xFFFF;
std::uint16_t coverKeyCode(unsigned gdkKeyval);

// What the cover says above the password field, and under it when nothing
// was typed or the password was not accepted.
std::string passwordPromptText(const std::string& reason);
inline constexpr std::string_view emptyPasswordMessage = "Type your password, then choose Unlock.";
inline constexpr std::string_view wrongPasswordMessage = "That password was not accepted. Choose Unlock to try again.";

class GtkLockCover : public LockOverlayView {
 public:
  GtkLockCover(GtkOverlay* overlay, const LockCoverLook& look, LockCoverEvents events);
  ~GtkLockCover() override;
  GtkLockCover(const GtkLockCover&) = delete;
  GtkLockCover& operator=(const GtkLockCover&) = delete;

  void makeFirstResponder() override;
  void remove() override;
  bool removed() const { return widget_ == nullptr; }
  // Called once, when the cover has come down.
  std::function<void()> onRemoved;

  // Shows the password field with `reason`; the answer comes when the owner
  // presses Return in it (the secret) or Escape (none).
  void askPassword(const std::string& reason, PasswordAnswer answer);
  bool asking() const { return pending_.has_value(); }
  // After a typed password failed its check: says so and offers Unlock.
  void passwordRefused();
  // The message under the field, empty when none shows.
  std::string message() const;

  // For the tests: the widgets a user would use.
  GtkWidget* widget() const { return widget_; }
  GtkWidget* unlockButton() const { return button_; }
  GtkWidget* passwordField() const { return field_; }
  GtkWidget* reasonLabel() const { return reason_; }
  GtkWidget* messageLabel() const { return message_; }

 private:
  // `state` is the GdkModifierType of the press.
  static gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode, unsigned state,
                             gpointer data);
  static void buttonClicked(GtkButton* button, gpointer data);
  static void fieldActivated(GtkPasswordEntry* field, gpointer data);
  void finishAsking(bool submit);
  void showMessage(const std::string& text);
  void moveFocus(bool forward);

  GtkOverlay* overlay_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* button_ = nullptr;
  GtkWidget* field_ = nullptr;
  GtkWidget* reason_ = nullptr;
  GtkWidget* message_ = nullptr;
  WidgetCss css_{"qlm-lock-cover"};
  LockCoverEvents events_;
  std::optional<PasswordAnswer> pending_;
};

}  // namespace qlm::gtk
