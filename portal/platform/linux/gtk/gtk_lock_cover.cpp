#include "portal/platform/linux/gtk/gtk_lock_cover.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace qlm::gtk {

std::uint16_t coverKeyCode(unsigned gdkKeyval) {
  if (gdkKeyval == GDK_KEY_Return) return keyCodeReturn;
  if (gdkKeyval == GDK_KEY_KP_Enter) return keyCodeKeypadEnter;
  return keyCodeOther;
}

namespace {
int channel(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

std::string cssColour(const Colour& colour) {
  return "rgba(" + std::to_string(channel(colour.red)) + "," + std::to_string(channel(colour.green)) + "," +
         std::to_string(channel(colour.blue)) + "," + std::to_string(std::clamp(colour.alpha, 0.0, 1.0)) + ")";
}

std::string coverCss(const std::string& cover, const LockCoverLook& look) {
  const int weight = std::clamp(look.titleFontWeight / 100 * 100, 100, 900);
  return cover + " { background-color: " + cssColour(look.background) + "; }\n" + cover +
         " label { color: " + cssColour(look.textColour) + "; }\n" + cover +
         " .qlm-lock-title { font-size: " + std::to_string(std::max(1.0, look.titleFontSize)) +
         "pt; font-weight: " + std::to_string(weight) + "; }\n";
}
}  // namespace

GtkLockCover::GtkLockCover(GtkOverlay* overlay, const LockCoverLook& look, LockCoverEvents events)
    : overlay_(overlay), events_(std::move(events)) {
  css_.load(coverCss(css_.selector(), look));

  widget_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_add_css_class(widget_, "qlm-lock-cover");
  css_.applyTo(widget_);
  gtk_widget_set_hexpand(widget_, TRUE);
  gtk_widget_set_vexpand(widget_, TRUE);
  gtk_widget_set_focusable(widget_, TRUE);
  gtk_widget_set_can_target(widget_, TRUE);

  GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_valign(middle, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(middle, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(middle, TRUE);

  GtkWidget* title = gtk_label_new(look.title.c_str());
  gtk_widget_add_css_class(title, "qlm-lock-title");
  gtk_box_append(GTK_BOX(middle), title);

  button_ = gtk_button_new_with_label(look.buttonTitle.c_str());
  gtk_widget_set_halign(button_, GTK_ALIGN_CENTER);
  g_signal_connect(button_, "clicked", G_CALLBACK(&GtkLockCover::buttonClicked), this);
  gtk_box_append(GTK_BOX(middle), button_);

  reason_ = gtk_label_new("");
  gtk_label_set_wrap(GTK_LABEL(reason_), TRUE);
  gtk_widget_set_visible(reason_, FALSE);
  gtk_box_append(GTK_BOX(middle), reason_);

  field_ = gtk_password_entry_new();
  gtk_widget_set_size_request(field_, 260, -1);
  gtk_widget_set_visible(field_, FALSE);
  g_signal_connect(field_, "activate", G_CALLBACK(&GtkLockCover::fieldActivated), this);
  gtk_box_append(GTK_BOX(middle), field_);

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
  if (auto removed = std::exchange(onRemoved, nullptr)) removed();
}

void GtkLockCover::askPassword(const std::string& reason, PasswordAnswer answer) {
  if (widget_ == nullptr || pending_) return;  // a dropped answer is a cancel
  pending_.emplace(std::move(answer));
  gtk_label_set_text(GTK_LABEL(reason_), reason.c_str());
  gtk_widget_set_visible(reason_, TRUE);
  gtk_editable_set_text(GTK_EDITABLE(field_), "");
  gtk_widget_set_visible(field_, TRUE);
  gtk_widget_grab_focus(field_);
}

void GtkLockCover::finishAsking(bool submit) {
  if (!pending_) return;
  PasswordAnswer answer = std::move(*pending_);
  pending_.reset();
  std::optional<SecretText> secret;
  if (submit) secret.emplace(gtk_editable_get_text(GTK_EDITABLE(field_)));
  // The entry's own buffer is secure memory; emptying it wipes it.
  gtk_editable_set_text(GTK_EDITABLE(field_), "");
  gtk_widget_set_visible(field_, FALSE);
  gtk_widget_set_visible(reason_, FALSE);
  if (widget_ != nullptr && gtk_widget_get_mapped(widget_)) gtk_widget_grab_focus(widget_);
  answer(std::move(secret));
}

gboolean GtkLockCover::keyPressed(GtkEventControllerKey*, guint keyval, guint, unsigned, gpointer data) {
  auto* self = static_cast<GtkLockCover*>(data);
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
