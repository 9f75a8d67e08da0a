/*
 * Puts modal questions and file choosers over a parent window and hands back one answer for each.
 * Both sheet classes show themselves in their constructor and pass the sheet as handler data, then
 * lead the user's response to a single ending function, `end` for alerts and `finish` for
 * choosers. The `showing_` flag lets that function run once. It takes the dialog down, delivers
 * the answer and calls `ended_` last. Destroying a sheet that is still up ends it as cancelled.
 */
#include "portal/platform/linux/gtk/gtk_sheets.hpp"

#include <gtk/gtk.h>

namespace qlm::gtk {

GtkWindow* newDialogWindow(GtkWindow* parent) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_title(window, "");
  return window;
}

GtkWidget* newDialogColumn() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  return box;
}

GtkAlertSheet::GtkAlertSheet(GtkWindow* parent, const AlertSpec& alert, Once<AlertResponse> answer)
    : answer_(std::move(answer)) {
  // The sheet holds its own reference, so `window_` still points at an object after
  // `gtk_window_destroy`, or after the parent has taken the dialog with it.
  window_ = linux_backend::GObjectPtr<GtkWindow>::refSink(newDialogWindow(parent));
  GtkWindow* window = window_.get();
  // Without a close button the alert is left through its buttons or keys, which all lead to `end`.
  gtk_window_set_deletable(window, FALSE);

  GtkWidget* box = newDialogColumn();

  GtkWidget* message = gtk_label_new(alert.messageText.c_str());
  gtk_label_set_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_selectable(GTK_LABEL(message), FALSE);
  gtk_widget_add_css_class(message, "title-4");
  gtk_box_append(GTK_BOX(box), message);
  if (!alert.informativeText.empty()) {
    GtkWidget* info = gtk_label_new(alert.informativeText.c_str());
    gtk_label_set_wrap(GTK_LABEL(info), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(info), 60);
    gtk_box_append(GTK_BOX(box), info);
  }
  if (alert.textField) {
    field_ = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(field_), alert.textField->text.c_str());
    gtk_widget_set_size_request(field_, static_cast<int>(alert.textField->width),
                                static_cast<int>(alert.textField->height));
    g_signal_connect(field_, "activate", G_CALLBACK(&GtkAlertSheet::fieldActivated), this);
    gtk_box_append(GTK_BOX(box), field_);
  }

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(row, GTK_ALIGN_END);
  // Shown right to left as on the desktop's own dialogs: the first button last.
  for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
    GtkWidget* button = gtk_button_new_with_label(alert.buttons[index].c_str());
    // Each button carries its answer code, counted up from the first: the third button gets
    // `alertFirstButtonReturn` + 2. `clicked` reads it back.
    g_object_set_data(G_OBJECT(button), "qlm-code",
                      GINT_TO_POINTER(static_cast<int>(alertFirstButtonReturn + static_cast<long>(index))));
    g_signal_connect(button, "clicked", G_CALLBACK(&GtkAlertSheet::clicked), this);
    // Only this exact label counts; with any other wording `cancelCode_` stays empty and Escape
    // ends nothing. If two buttons match, the later one wins.
    if (alert.buttons[index] == "Cancel") cancelCode_ = alertFirstButtonReturn + static_cast<long>(index);
    buttons_.push_back(button);
  }
  // Only the row is reversed. For OK, Cancel the user sees Cancel, OK, while `buttons_` keeps OK
  // at index 0, which the default button and the codes rely on.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) gtk_box_append(GTK_BOX(row), *it);
  if (!buttons_.empty()) {
    gtk_widget_add_css_class(buttons_.front(), "suggested-action");
    gtk_window_set_default_widget(window, buttons_.front());
  }
  gtk_box_append(GTK_BOX(box), row);
  gtk_window_set_child(window, box);

  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the window sees Escape before the focused field or button can use it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(&GtkAlertSheet::keyPressed), this);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  gtk_window_present(window);
  if (field_ != nullptr) {
    gtk_widget_grab_focus(field_);
  } else if (!buttons_.empty()) {
    gtk_widget_grab_focus(buttons_.front());
  }
}

GtkAlertSheet::~GtkAlertSheet() { end(sheetCancelReturn); }

// Runs once, whoever calls first; a later call, such as the destructor's after a click, returns at
// the flag.
void GtkAlertSheet::end(long code) {
  if (!showing_) return;
  showing_ = false;
  AlertResponse response{code, std::nullopt};
  // The text has to be read while the entry still exists, so before the window is destroyed. An
  // empty field gives an empty string, an alert without a field gives no value.
  if (field_ != nullptr) response.fieldText = gtk_editable_get_text(GTK_EDITABLE(field_));
  for (GtkWidget* button : buttons_) g_signal_handlers_disconnect_by_data(button, this);
  if (field_ != nullptr) g_signal_handlers_disconnect_by_data(field_, this);
  gtk_window_destroy(window_.get());
  // Moved to a local because the answer may release this sheet; the call after it then touches no
  // member.
  auto ended = std::move(ended_);
  answer_(std::move(response));
  if (ended) ended();
}

void GtkAlertSheet::clicked(GtkButton* button, gpointer data) {
  long code = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qlm-code"));
  static_cast<GtkAlertSheet*>(data)->end(code);
}

// Return in the field answers like the first button. An alert without buttons ignores it.
void GtkAlertSheet::fieldActivated(GtkEntry*, gpointer data) {
  auto* self = static_cast<GtkAlertSheet*>(data);
  if (!self->buttons_.empty()) self->end(alertFirstButtonReturn);
}

// Escape is consumed even when there is no Cancel button, so the alert then simply stays up. Other
// keys pass on to the focused widget.
gboolean GtkAlertSheet::keyPressed(GtkEventControllerKey*, guint keyval, guint, unsigned, gpointer data) {
  auto* self = static_cast<GtkAlertSheet*>(data);
  if (keyval != GDK_KEY_Escape) return FALSE;
  if (self->cancelCode_) self->end(*self->cancelCode_);
  return TRUE;
}

GtkFilePanelSheet::GtkFilePanelSheet(GtkWindow* parent, const OpenPanelParameters& parameters, Once<FileChoice> answer)
    : openAnswer_(std::move(answer)) {
  // Folders are offered only when the page asked for them; a chooser picks
  // one kind, so a request for both gets folders.
  GtkFileChooserAction action =
      parameters.allowsDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), parameters.allowsMultipleSelection);
  // A native chooser is a plain object that GTK does not keep alive, so the reference from its
  // creation is adopted and held for as long as the sheet lives.
  dialog_ = linux_backend::GObjectPtr<GtkNativeDialog>::adopt(GTK_NATIVE_DIALOG(native));
  gtk_native_dialog_set_modal(dialog_.get(), TRUE);
  g_signal_connect(dialog_.get(), "response", G_CALLBACK(&GtkFilePanelSheet::responded), this);
  gtk_native_dialog_show(dialog_.get());
}

GtkFilePanelSheet::GtkFilePanelSheet(GtkWindow* parent, const SavePanelSpec& panel, Once<std::optional<Url>> answer)
    : saving_(true), saveAnswer_(std::move(answer)) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(native), panel.nameField.c_str());
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(native), panel.canCreateDirectories);
  dialog_ = linux_backend::GObjectPtr<GtkNativeDialog>::adopt(GTK_NATIVE_DIALOG(native));
  gtk_native_dialog_set_modal(dialog_.get(), TRUE);
  g_signal_connect(dialog_.get(), "response", G_CALLBACK(&GtkFilePanelSheet::responded), this);
  gtk_native_dialog_show(dialog_.get());
}

GtkFilePanelSheet::~GtkFilePanelSheet() { end(sheetCancelReturn); }

// The code is not passed on: ending a panel from the program counts as not accepted, whatever the
// caller gives.
void GtkFilePanelSheet::end(long) {
  if (!showing_) return;
  finish(false);
}

void GtkFilePanelSheet::responded(GtkNativeDialog*, int response, gpointer data) {
  // Cancelling and closing the chooser arrive as other response values and count as no choice.
  static_cast<GtkFilePanelSheet*>(data)->finish(response == GTK_RESPONSE_ACCEPT);
}

namespace {
std::optional<Url> urlOf(GFile* file) {
  if (file == nullptr) return std::nullopt;
  char* uri = g_file_get_uri(file);
  std::optional<Url> url = uri != nullptr ? Url::parse(uri) : std::nullopt;
  g_free(uri);
  return url;
}
}  // namespace

void GtkFilePanelSheet::finish(bool accepted) {
  if (!showing_) return;
  showing_ = false;
  // Disconnected before hiding, so that no response reaches this sheet once it has begun to end.
  g_signal_handlers_disconnect_by_data(dialog_.get(), this);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_.get());
  auto ended = std::move(ended_);
  if (saving_) {
    std::optional<Url> chosen;
    if (accepted) {
      // The chooser hands over a reference to the file; the temporary owner releases it after
      // `urlOf` has made its copy of the address.
      chosen = urlOf(linux_backend::GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser)).get());
    }
    gtk_native_dialog_hide(dialog_.get());
    saveAnswer_(std::move(chosen));
  } else {
    FileChoice chosen;
    if (accepted) {
      std::vector<Url> urls;
      auto files = linux_backend::GObjectPtr<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
      for (guint index = 0; index < g_list_model_get_n_items(files.get()); ++index) {
        auto file = linux_backend::GObjectPtr<GFile>::adopt(G_FILE(g_list_model_get_item(files.get(), index)));
        // A file whose address does not parse is left out: of three picked files with one such,
        // two are returned.
        if (auto url = urlOf(file.get())) urls.push_back(*url);
      }
      // With no usable file the choice keeps its default value, the same one a cancelled panel
      // answers.
      if (!urls.empty()) chosen = std::move(urls);
    }
    gtk_native_dialog_hide(dialog_.get());
    openAnswer_(std::move(chosen));
  }
  if (ended) ended();
}

}  // namespace qlm::gtk
