#include "portal/platform/linux/gtk/gtk_lock_cover.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qlm::gtk {

std::uint16_t coverKeyCode(unsigned gdkKeyval) {
  if (gdkKeyval == GDK_KEY_Return) return keyCodeReturn;
  if (gdkKeyval == GDK_KEY_KP_Enter) return keyCodeKeypadEnter;
  return keyCodeOther;
}

namespace {
// Out-of-range values are clamped before rounding: 0.5 gives 128 and 1.2 gives 255.
int channel(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

std::string cssColour(const Colour& colour) {
  return "rgba(" + std::to_string(channel(colour.red)) + "," + std::to_string(channel(colour.green)) + "," +
         std::to_string(channel(colour.blue)) + "," + std::to_string(std::clamp(colour.alpha, 0.0, 1.0)) + ")";
}

// Only the cover's own texts take its colour: the button and the field keep
// the theme's, which are legible on their own backgrounds.
std::string coverCss(const std::string& cover, const LockCoverLook& look) {
  const int weight = std::clamp(look.titleFontWeight / 100 * 100, 100, 900);
  return cover + " { background-color: " + cssColour(look.background) + "; }\n" + cover +
         " .qlm-lock-text { color: " + cssColour(look.textColour) + "; }\n" + cover +
         " .qlm-lock-title { font-size: " + std::to_string(std::max(1.0, look.titleFontSize)) +
         "pt; font-weight: " + std::to_string(weight) + "; }\n";
}

void labelled(GtkWidget* widget, const char* name) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

void described(GtkWidget* widget, const std::string& text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
}
}  // namespace

// The reason is the lock's own phrase ("unlock your ..."); PAM asks for the
// account's login password.
std::string passwordPromptText(const std::string& reason) { return "Enter your login password to " + reason + "."; }

GtkLockCover::GtkLockCover(GtkOverlay* overlay, const LockCoverLook& look, LockCoverEvents events)
    : overlay_(overlay), events_(std::move(events)) {
  css_.load(coverCss(css_.selector(), look));

  // A named group, so a screen reader says what covers the window.
  widget_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "spacing", 12,
                                    "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  gtk_widget_add_css_class(widget_, "qlm-lock-cover");
  css_.applyTo(widget_);
  labelled(widget_, look.title.c_str());
  gtk_widget_set_hexpand(widget_, TRUE);
  gtk_widget_set_vexpand(widget_, TRUE);
  gtk_widget_set_focusable(widget_, TRUE);
  gtk_widget_set_can_target(widget_, TRUE);

  GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_valign(middle, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(middle, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(middle, TRUE);

  GtkWidget* title = gtk_label_new(look.title.c_str());
  gtk_widget_add_css_class(title, "qlm-lock-text");
  gtk_widget_add_css_class(title, "qlm-lock-title");
  gtk_box_append(GTK_BOX(middle), title);

  // While the owner is asked: the reason, the field and any message stand
  // between the title and the button, in the order Tab takes them.
  reason_ = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(reason_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(reason_), 40);
  gtk_label_set_justify(GTK_LABEL(reason_), GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(reason_, "qlm-lock-text");
  gtk_widget_set_visible(reason_, FALSE);
  gtk_box_append(GTK_BOX(middle), reason_);

  field_ = gtk_password_entry_new();
  labelled(field_, "Password");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(field_), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, reason_, nullptr, -1);
  gtk_widget_set_size_request(field_, 260, -1);
  gtk_widget_set_halign(field_, GTK_ALIGN_CENTER);
  gtk_widget_set_visible(field_, FALSE);
  g_signal_connect(field_, "activate", G_CALLBACK(&GtkLockCover::fieldActivated), this);
  gtk_box_append(GTK_BOX(middle), field_);

  message_ = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(message_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message_), 40);
  gtk_label_set_justify(GTK_LABEL(message_), GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(message_, "qlm-lock-text");
  gtk_widget_set_visible(message_, FALSE);
  gtk_box_append(GTK_BOX(middle), message_);

  button_ = gtk_button_new_with_label(look.buttonTitle.c_str());
  gtk_widget_set_halign(button_, GTK_ALIGN_CENTER);
  g_signal_connect(button_, "clicked", G_CALLBACK(&GtkLockCover::buttonClicked), this);
  gtk_box_append(GTK_BOX(middle), button_);

  gtk_box_append(GTK_BOX(widget_), middle);

  // Bubble phase: the password field takes its own keys first; whatever it
  // leaves, the cover swallows, so nothing reaches the page behind it.
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(&GtkLockCover::keyPressed), this);
  gtk_widget_add_controller(widget_, keys);

  gtk_overlay_add_overlay(overlay_, widget_);
}

GtkLockCover::~GtkLockCover() { remove(); }

void GtkLockCover::makeFirstResponder() {
  if (widget_ == nullptr) return;
  // While a question is open the field must have the focus, or typing would go to the cover and
  // not into the password.
  if (pending_) {
    gtk_widget_grab_focus(field_);
  } else {
    gtk_widget_grab_focus(widget_);
  }
}

void GtkLockCover::remove() {
  if (widget_ == nullptr) return;
  finishAsking(false);
  g_signal_handlers_disconnect_by_data(button_, this);
  g_signal_handlers_disconnect_by_data(field_, this);
  gtk_overlay_remove_overlay(overlay_, widget_);
  widget_ = nullptr;
  button_ = nullptr;
  field_ = nullptr;
  reason_ = nullptr;
  message_ = nullptr;
  if (auto removed = std::exchange(onRemoved, nullptr)) removed();
}

void GtkLockCover::askPassword(const std::string& reason, PasswordAnswer answer) {
  if (widget_ == nullptr || pending_) return;  // a dropped answer is a cancel
  pending_.emplace(std::move(answer));
  const std::string prompt = passwordPromptText(reason);
  gtk_label_set_text(GTK_LABEL(reason_), prompt.c_str());
  gtk_widget_set_visible(reason_, TRUE);
  showMessage("");
  gtk_editable_set_text(GTK_EDITABLE(field_), "");
  gtk_widget_set_visible(field_, TRUE);
  gtk_widget_grab_focus(field_);
}

void GtkLockCover::passwordRefused() {
  if (widget_ == nullptr || pending_) return;
  showMessage(std::string(wrongPasswordMessage));
  if (gtk_widget_get_mapped(widget_)) gtk_widget_grab_focus(button_);
}

std::string GtkLockCover::message() const {
  if (message_ == nullptr || !gtk_widget_get_visible(message_)) return {};
  return gtk_label_get_text(GTK_LABEL(message_));
}

void GtkLockCover::showMessage(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(message_), text.c_str());
  gtk_widget_set_visible(message_, !text.empty());
  // Read with the group, and with the field while it asks.
  described(widget_, text);
}

void GtkLockCover::finishAsking(bool submit) {
  if (!pending_) return;
  if (submit && gtk_editable_get_text(GTK_EDITABLE(field_))[0] == '\0') {
    // Nothing typed: no check, the field stays and says why.
    showMessage(std::string(emptyPasswordMessage));
    described(field_, std::string(emptyPasswordMessage));
    gtk_widget_grab_focus(field_);
    return;
  }
  PasswordAnswer answer = std::move(*pending_);
  pending_.reset();
  std::optional<SecretText> secret;
  if (submit) secret.emplace(gtk_editable_get_text(GTK_EDITABLE(field_)));
  // The entry's own buffer is secure memory; emptying it wipes it.
  gtk_editable_set_text(GTK_EDITABLE(field_), "");
  gtk_widget_set_visible(field_, FALSE);
  gtk_widget_set_visible(reason_, FALSE);
  described(field_, "");
  showMessage("");
  if (widget_ != nullptr && gtk_widget_get_mapped(widget_)) gtk_widget_grab_focus(widget_);
  answer(std::move(secret));
}

// Tab and Shift+Tab go round the cover's controls only: the page behind it
// never takes the focus.
void GtkLockCover::moveFocus(bool forward) {
  std::vector<GtkWidget*> order;
  if (pending_) order.push_back(field_);
  order.push_back(button_);
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(widget_));
  const std::size_t count = order.size();
  std::size_t index = count;  // the focus on none of them: the cover itself
  for (std::size_t each = 0; each < count; ++each) {
    if (focus != nullptr && (focus == order[each] || gtk_widget_is_ancestor(focus, order[each]))) index = each;
  }
  std::size_t next = forward ? 0 : count - 1;
  if (index < count) next = forward ? (index + 1) % count : (index + count - 1) % count;
  gtk_widget_grab_focus(order[next]);
}

gboolean GtkLockCover::keyPressed(GtkEventControllerKey*, guint keyval, guint, unsigned state, gpointer data) {
  auto* self = static_cast<GtkLockCover*>(data);
  if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab) {
    const bool back = keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK) != 0;
    self->moveFocus(!back);
    return TRUE;
  }
  if (self->pending_ && keyval == GDK_KEY_Escape) {
    self->finishAsking(false);
    return TRUE;
  }
  if (self->events_.keyDown) self->events_.keyDown(coverKeyCode(keyval));
  return TRUE;
}

void GtkLockCover::buttonClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<GtkLockCover*>(data);
  // The button also submits a typed password, as Return does.
  if (self->pending_) {
    self->finishAsking(true);
    return;
  }
  if (self->events_.unlockPressed) self->events_.unlockPressed();
}

void GtkLockCover::fieldActivated(GtkPasswordEntry*, gpointer data) {
  static_cast<GtkLockCover*>(data)->finishAsking(true);
}

}  // namespace qlm::gtk
