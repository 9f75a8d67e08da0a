#include "uninstaller/gtk/uninstaller_window.hpp"

#include "uninstaller/policy/platform_words.hpp"

#include <adwaita.h>

#include <cstdlib>

namespace qlm {
namespace {

constexpr int contentWidth = 640;
// The content width less its two side margins: 640 - 2 * 20 = 600.
constexpr int wrapWidth = 600;

GtkWidget* wrappingLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);  // the size request decides the width
  gtk_widget_set_size_request(label, wrapWidth, -1);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  return label;
}

// A check box whose title is cut with an ellipsis at most 600 points wide.
GtkWidget* checkBox(const std::string& title, PangoEllipsizeMode cut) {
  GtkWidget* box = gtk_check_button_new();
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), cut);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
  gtk_widget_set_size_request(label, wrapWidth - 30, -1);
  gtk_check_button_set_child(GTK_CHECK_BUTTON(box), label);
  gtk_widget_set_halign(box, GTK_ALIGN_START);
  // The title is a child widget, which GTK does not take as the box's name.
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
  return box;
}

GtkWidget* row(GtkWidget* first, GtkWidget* second) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), first);
  gtk_box_append(GTK_BOX(box), second);
  return box;
}

// Removing the first child until none is left avoids stepping through a list that changes. The
// removed widgets may be freed, so callers must also empty boxes_ when they clear the list.
void clear(GtkWidget* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(box)) gtk_box_remove(GTK_BOX(box), child);
}

template <typename F>
void onClicked(GtkWidget* button, F* self, void (*call)(F*)) {
  // The swapped form passes self as the first argument, so a function that takes only self can
  // serve as the handler. Callers name F explicitly, because a lambda does not let the compiler
  // deduce it.
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(call), self);
}

}  // namespace

UninstallerWindow::UninstallerWindow(GtkApplication* application) {
  // Before the first text: the controller writes its own once it has this view.
  UninstallPolicy::usePlatformWords(UninstallPolicy::linuxPlatformWords());
  adw_init();  // the alerts are libadwaita's
  window_ = application != nullptr ? gtk_application_window_new(application) : gtk_window_new();
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), "Uninstall Quellmoor");
  // Resizable, and the list scrolls: with many copies the buttons below it
  // would otherwise leave the window.
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window_), contentWidth, 420);

  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  for (auto* margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
                       gtk_widget_set_margin_end}) {
    margin(content_, 20);
  }
  gtk_widget_set_size_request(content_, contentWidth - 40, -1);

  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<span weight=\"bold\" size=\"17pt\">Uninstall Quellmoor</span>");
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  const UninstallPolicy::PlatformWords& words = UninstallPolicy::platformWords();
  GtkWidget* explanation = wrappingLabel(
      "This finds every copy of " + std::string(words.practiceApps) + " on " + std::string(words.thisComputer) +
      ". Choose the copies to remove: they go to the Trash, where you can put them back. Your account and your "
      "records are not changed. If you use reminders in the app, sign out of it first: signing out clears them.");

  list_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  scroller_ = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), list_);
  gtk_widget_set_vexpand(scroller_, TRUE);
  status_ = wrappingLabel(UninstallerController::initialStatus);
  dataBox_ = checkBox("Also remove the app\u2019s data in " + std::string(words.dataFolder), PANGO_ELLIPSIZE_END);
  keyBox_ = checkBox(
      "Also remove " + std::string(words.thisComputers) + " " + std::string(words.keySignIn) + " to the console",
      PANGO_ELLIPSIZE_END);
  selectOld_ = gtk_button_new_with_label("Select old copies");
  selectAll_ = gtk_button_new_with_label("Select all");
  removeButton_ = gtk_button_new_with_label("Remove\u2026");
  quitButton_ = gtk_button_new_with_label("Quit");
  gtk_widget_add_css_class(removeButton_, "suggested-action");
  selectionRow_ = row(selectOld_, selectAll_);

  gtk_check_button_set_active(GTK_CHECK_BUTTON(dataBox_), TRUE);
  gtk_widget_set_visible(keyBox_, FALSE);

  for (GtkWidget* child :
       {heading, explanation, scroller_, selectionRow_, dataBox_, keyBox_, status_, row(quitButton_, removeButton_)}) {
    gtk_box_append(GTK_BOX(content_), child);
  }
  gtk_window_set_child(GTK_WINDOW(window_), content_);
  gtk_window_set_default_widget(GTK_WINDOW(window_), removeButton_);
  returnButton_ = removeButton_;

  // Return presses the key button wherever the focus is, as long as it is enabled.
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_MANAGED);
  GtkShortcutAction* press = gtk_callback_action_new(
      +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        auto* self = static_cast<UninstallerWindow*>(data);
        GtkWidget* button = self->returnButton_;
        if (button == nullptr || !gtk_widget_is_sensitive(button) || !gtk_widget_get_visible(button)) return FALSE;
        return gtk_widget_activate(button);
      },
      this, nullptr);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Return, GdkModifierType(0)), press));
  gtk_widget_add_controller(window_, shortcuts);

  // Escape and Ctrl+W leave as Quit does.
  GtkEventController* leaving = gtk_shortcut_controller_new();
  GtkShortcutAction* quit = gtk_callback_action_new(
      +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        auto* self = static_cast<UninstallerWindow*>(data);
        if (!self->quit_ || !gtk_widget_is_sensitive(self->quitButton_)) return FALSE;
        self->quit_();
        return TRUE;
      },
      this, nullptr);
  for (const char* trigger : {"Escape", "<Control>w"}) {
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(leaving),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), GTK_SHORTCUT_ACTION(g_object_ref(quit))));
  }
  g_object_unref(quit);
  gtk_widget_add_controller(window_, leaving);
  // Not the empty list while the search runs: Quit is the one control then.
  gtk_window_set_focus(GTK_WINDOW(window_), quitButton_);
}

UninstallerWindow::~UninstallerWindow() {
  // The dialog goes first, since its handler holds a pointer to this object.
  if (alert_ != nullptr) gtk_window_destroy(GTK_WINDOW(alert_));
  gtk_window_destroy(GTK_WINDOW(window_));
  g_object_unref(window_);
}

// Call it once, after construction: a second call would add a second set of handlers, and each
// click would count twice. Only the controller's address is kept, so the controller must outlive
// the use of the window.
void UninstallerWindow::connect(UninstallerController& controller, std::function<void()> quit) {
  controller_ = &controller;
  quit_ = std::move(quit);
  onClicked<UninstallerWindow>(selectOld_, this, [](UninstallerWindow* self) { self->controller_->chooseOld(); });
  onClicked<UninstallerWindow>(selectAll_, this, [](UninstallerWindow* self) { self->controller_->chooseAll(); });
  onClicked<UninstallerWindow>(removeButton_, this,
                               [](UninstallerWindow* self) { self->controller_->confirmRemoval(); });
  onClicked<UninstallerWindow>(quitButton_, this, [](UninstallerWindow* self) { self->quit_(); });
  // Needs no updating_ check, as no method of this class changes this box once it is wired.
  g_signal_connect(dataBox_, "toggled", G_CALLBACK(+[](GtkCheckButton* box, gpointer data) {
                     auto* self = static_cast<UninstallerWindow*>(data);
                     self->controller_->dataBoxToggled(gtk_check_button_get_active(box));
                   }),
                   this);
  g_signal_connect(keyBox_, "toggled", G_CALLBACK(+[](GtkCheckButton* box, gpointer data) {
                     auto* self = static_cast<UninstallerWindow*>(data);
                     if (!self->updating_) self->controller_->keyBoxToggled(gtk_check_button_get_active(box));
                   }),
                   this);
}

void UninstallerWindow::present() { gtk_window_present(GTK_WINDOW(window_)); }

void UninstallerWindow::setStatus(const std::string& text) { gtk_label_set_text(GTK_LABEL(status_), text.c_str()); }

// Quit is left out, so it stays usable while the rest is greyed out. The copy boxes have their own
// switch, setCopyBoxesEnabled().
void UninstallerWindow::setControlsEnabled(bool enabled) {
  for (GtkWidget* control : {selectOld_, selectAll_, removeButton_, dataBox_, keyBox_}) {
    gtk_widget_set_sensitive(control, enabled);
  }
}

void UninstallerWindow::onCopyToggled(GtkCheckButton* button, gpointer data) {
  auto* self = static_cast<UninstallerWindow*>(data);
  if (self->updating_ || self->controller_ == nullptr) return;
  // The signal brings only the widget, so its position in boxes_ is looked up. That position is
  // the index the controller gave the copy in showCopyBoxes().
  for (std::size_t i = 0; i < self->boxes_.size(); ++i) {
    if (self->boxes_[i] == GTK_WIDGET(button))
      self->controller_->copyBoxToggled(i, gtk_check_button_get_active(button));
  }
}

void UninstallerWindow::showCopyBoxes(const std::vector<CopyBox>& boxes) {
  clear(list_);
  boxes_.clear();
  for (const auto& copy : boxes) {
    GtkWidget* box = checkBox(copy.title, PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_tooltip_text(box, copy.toolTip.c_str());
    g_signal_connect(box, "toggled", G_CALLBACK(onCopyToggled), this);
    gtk_box_append(GTK_BOX(list_), box);
    boxes_.push_back(box);
  }
  if (!boxes_.empty()) gtk_widget_grab_focus(boxes_.front());
}

void UninstallerWindow::setCopyBoxTicked(std::size_t index, bool ticked) {
  // An index from before the list was cleared is ignored, for example any index after
  // showReport().
  if (index >= boxes_.size()) return;
  // GTK emits "toggled" inside the set_active call, so raising the flag just around it is enough
  // to silence onCopyToggled().
  updating_ = true;
  gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes_[index]), ticked);
  updating_ = false;
}

void UninstallerWindow::setCopyBoxesEnabled(bool enabled) {
  for (GtkWidget* box : boxes_) gtk_widget_set_sensitive(box, enabled);
}

// The tick is set even when the box is hidden, so it is already right when the box appears.
void UninstallerWindow::setKeyBox(bool visible, bool ticked) {
  updating_ = true;
  gtk_check_button_set_active(GTK_CHECK_BUTTON(keyBox_), ticked);
  gtk_widget_set_visible(keyBox_, visible);
  updating_ = false;
}

void UninstallerWindow::ask(const Alert& alert, std::function<void(std::size_t)> answer) {
  AdwDialog* dialog = adw_alert_dialog_new(alert.message.c_str(), alert.informativeText.c_str());
  AdwAlertDialog* question = ADW_ALERT_DIALOG(dialog);
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    const std::string id = std::to_string(i);
    adw_alert_dialog_add_response(question, id.c_str(), alert.buttons[i].c_str());
    if (alert.destructiveButton == i) {
      adw_alert_dialog_set_response_appearance(question, id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
    }
  }
  adw_alert_dialog_set_default_response(question, "0");
  adw_alert_dialog_set_close_response(question, std::to_string(alert.cancelButton).c_str());
  struct Pending {
    UninstallerWindow* self;
    std::function<void(std::size_t)> answer;
    std::size_t cancel;
  };
  auto* pending = new Pending{this, std::move(answer), alert.cancelButton};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](AdwAlertDialog*, const char* response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        auto reply = std::move(p->answer);
        std::size_t button = p->cancel;
        if (response != nullptr && g_ascii_isdigit(response[0])) button = std::strtoul(response, nullptr, 10);
        p->self->alert_ = nullptr;  // the dialog closes itself after answering
        if (reply) reply(button);
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, G_CONNECT_DEFAULT);
  alert_ = GTK_WIDGET(dialog);
  adw_dialog_present(dialog, window_);
}

// A one-way change: nothing in this class shows the hidden controls again. The quit button keeps
// its handler, so "Done" still ends the program.
void UninstallerWindow::showReport(const std::vector<std::string>& lines) {
  clear(list_);
  boxes_.clear();
  for (const auto& line : lines) gtk_box_append(GTK_BOX(list_), wrappingLabel(line));
  for (GtkWidget* hidden : {selectOld_, selectAll_, dataBox_, keyBox_, removeButton_}) {
    gtk_widget_set_visible(hidden, FALSE);
  }
  gtk_button_set_label(GTK_BUTTON(quitButton_), "Done");
  gtk_widget_add_css_class(quitButton_, "suggested-action");
  gtk_window_set_default_widget(GTK_WINDOW(window_), quitButton_);
  // Otherwise Return would still point at the hidden remove button and do nothing.
  returnButton_ = quitButton_;
  gtk_widget_grab_focus(quitButton_);
}

// Records the widget's drawing as a render node, has the window's own renderer turn it into a
// texture, and writes that out.
bool saveScreenshot(GtkWidget* widget, const std::string& path) {
  int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  GtkNative* native = gtk_widget_get_native(widget);
  if (width <= 0 || height <= 0 || native == nullptr) return false;
  g_autoptr(GdkPaintable) paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  // Uses up the snapshot, so it needs no release; the node is null when nothing was drawn.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  bool saved = false;
  if (node != nullptr) {
    graphene_rect_t bounds;
    // Crops the picture to the widget's own area, leaving out anything drawn beyond its edges,
    // such as shadows.
    graphene_rect_init(&bounds, 0, 0, static_cast<float>(width), static_cast<float>(height));
    g_autoptr(GdkTexture) texture = gsk_renderer_render_texture(gtk_native_get_renderer(native), node, &bounds);
    saved = texture != nullptr && gdk_texture_save_to_png(texture, path.c_str());
    gsk_render_node_unref(node);
  }
  return saved;
}

}  // namespace qlm
