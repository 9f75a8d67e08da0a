#include "portal/platform/linux/toolkit/gtk_sheets.hpp"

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
  window_ = linux_backend::GObjectPtr<GtkWindow>::refSink(newDialogWindow(parent));
  GtkWindow* window = window_.get();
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
    g_object_set_data(G_OBJECT(button), "qlm-code",
                      GINT_TO_POINTER(static_cast<int>(alertFirstButtonReturn + static_cast<long>(index))));
    g_signal_connect(button, "clicked", G_CALLBACK(&GtkAlertSheet::clicked), this);
    if (alert.buttons[index] == "Cancel") cancelCode_ = alertFirstButtonReturn + static_cast<long>(index);
    buttons_.push_back(button);
  }
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) gtk_box_append(GTK_BOX(row), *it);
  if (!buttons_.empty()) {
    gtk_widget_add_css_class(buttons_.front(), "suggested-action");
    gtk_window_set_default_widget(window, buttons_.front());
  }
  gtk_box_append(GTK_BOX(box), row);
  gtk_window_set_child(window, box);

  GtkEventController* keys = gtk_event_controller_key_new();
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

void GtkAlertSheet::end(long code) {
  if (!showing_) return;
  showing_ = false;
  AlertResponse response{code, std::nullopt};
  if (field_ != nullptr) response.fieldText = gtk_editable_get_text(GTK_EDITABLE(field_));
  for (GtkWidget* button : buttons_) g_signal_handlers_disconnect_by_data(button, this);
  if (field_ != nullptr) g_signal_handlers_disconnect_by_data(field_, this);
  gtk_window_destroy(window_.get());
  auto ended = std::move(ended_);
  answer_(std::move(response));
  if (ended) ended();
}

void GtkAlertSheet::clicked(GtkButton* button, gpointer data) {
  long code = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "qlm-code"));
  static_cast<GtkAlertSheet*>(data)->end(code);
}

void GtkAlertSheet::fieldActivated(GtkEntry*, gpointer data) {
  auto* self = static_cast<GtkAlertSheet*>(data);
  if (!self->buttons_.empty()) self->end(alertFirstButtonReturn);
}

gboolean GtkAlertSheet::keyPressed(GtkEventControllerKey*, guint keyval, guint, unsigned, gpointer data) {
  auto* self = static_cast<GtkAlertSheet*>(data);
  if (keyval != GDK_KEY_Escape) return FALSE;
  if (self->cancelCode_) self->end(*self->cancelCode_);
  return TRUE;
}

GtkFilePanelSheet::GtkFilePanelSheet(GtkWindow* parent, const OpenPanelParameters& parameters, Once<FileChoice> answer)
    : openAnswer_(std::move(answer)) {
  dialog_ = linux_backend::GObjectPtr<GtkFileDialog>::adopt(gtk_file_dialog_new());
  // Folders are offered only when the page asked for them; a chooser picks
  // one kind, so a request for both gets folders.
  const bool many = parameters.allowsMultipleSelection;
  if (parameters.allowsDirectories) {
    start(parent, many ? Choosing::folders : Choosing::folder);
  } else {
    start(parent, many ? Choosing::files : Choosing::file);
  }
}

GtkFilePanelSheet::GtkFilePanelSheet(GtkWindow* parent, const SavePanelSpec& panel, Once<std::optional<Url>> answer)
    : saving_(true), saveAnswer_(std::move(answer)) {
  dialog_ = linux_backend::GObjectPtr<GtkFileDialog>::adopt(gtk_file_dialog_new());
  gtk_file_dialog_set_initial_name(dialog_.get(), panel.nameField.c_str());
  start(parent, Choosing::saveFile);
}

void GtkFilePanelSheet::start(GtkWindow* parent, Choosing choosing) {
  gtk_file_dialog_set_modal(dialog_.get(), TRUE);
  cancellable_ = linux_backend::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  request_ = new Request{this, choosing};
  GtkFileDialog* dialog = dialog_.get();
  GCancellable* cancellable = cancellable_.get();
  switch (choosing) {
    case Choosing::file: gtk_file_dialog_open(dialog, parent, cancellable, &chosen, request_); break;
    case Choosing::files: gtk_file_dialog_open_multiple(dialog, parent, cancellable, &chosen, request_); break;
    case Choosing::folder: gtk_file_dialog_select_folder(dialog, parent, cancellable, &chosen, request_); break;
    case Choosing::folders:
      gtk_file_dialog_select_multiple_folders(dialog, parent, cancellable, &chosen, request_);
      break;
    case Choosing::saveFile: gtk_file_dialog_save(dialog, parent, cancellable, &chosen, request_); break;
  }
}

GtkFilePanelSheet::~GtkFilePanelSheet() { end(sheetCancelReturn); }

void GtkFilePanelSheet::end(long) {
  if (!showing_) return;
  finish({});
}

namespace {
std::optional<Url> urlOf(GFile* file) {
  if (file == nullptr) return std::nullopt;
  char* uri = g_file_get_uri(file);
  std::optional<Url> url = uri != nullptr ? Url::parse(uri) : std::nullopt;
  g_free(uri);
  return url;
}

void appendUrls(std::vector<Url>& urls, GListModel* files) {
  if (files == nullptr) return;
  for (guint index = 0; index < g_list_model_get_n_items(files); ++index) {
    auto file = linux_backend::GObjectPtr<GFile>::adopt(G_FILE(g_list_model_get_item(files, index)));
    if (auto url = urlOf(file.get())) urls.push_back(*url);
  }
  g_object_unref(files);
}

void appendUrl(std::vector<Url>& urls, GFile* file) {
  if (file == nullptr) return;
  if (auto url = urlOf(file)) urls.push_back(*url);
  g_object_unref(file);
}
}  // namespace

// Cancelled, dismissed and failed choosers all answer with nothing chosen.
void GtkFilePanelSheet::chosen(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  GtkFileDialog* dialog = GTK_FILE_DIALOG(source);
  std::vector<Url> urls;
  switch (request->choosing) {
    case Choosing::file: appendUrl(urls, gtk_file_dialog_open_finish(dialog, result, nullptr)); break;
    case Choosing::files: appendUrls(urls, gtk_file_dialog_open_multiple_finish(dialog, result, nullptr)); break;
    case Choosing::folder: appendUrl(urls, gtk_file_dialog_select_folder_finish(dialog, result, nullptr)); break;
    case Choosing::folders:
      appendUrls(urls, gtk_file_dialog_select_multiple_folders_finish(dialog, result, nullptr));
      break;
    case Choosing::saveFile: appendUrl(urls, gtk_file_dialog_save_finish(dialog, result, nullptr)); break;
  }
  GtkFilePanelSheet* sheet = request->sheet;
  delete request;
  if (sheet == nullptr) return;
  sheet->request_ = nullptr;
  sheet->finish(std::move(urls));
}

void GtkFilePanelSheet::finish(std::vector<Url> urls) {
  if (!showing_) return;
  showing_ = false;
  if (request_ != nullptr) {  // still open: the chooser closes, and its late answer goes nowhere
    request_->sheet = nullptr;
    request_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
  }
  auto ended = std::move(ended_);
  if (saving_) {
    std::optional<Url> chosen;
    if (!urls.empty()) chosen = urls.front();
    saveAnswer_(std::move(chosen));
  } else {
    FileChoice chosen;
    if (!urls.empty()) chosen = std::move(urls);
    openAnswer_(std::move(chosen));
  }
  if (ended) ended();
}

}  // namespace qlm::gtk
