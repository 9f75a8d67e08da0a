#include "portal/platform/linux/gtk/gtk_print_sheet.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

namespace qlm::gtk {

PrintChoices::~PrintChoices() {
  if (settings_ != nullptr) g_object_unref(settings_);
  if (pageSetup_ != nullptr) g_object_unref(pageSetup_);
}

void PrintChoices::remember(GtkPrintSettings* settings, GtkPageSetup* pageSetup) {
  if (settings != nullptr) g_object_ref(settings);
  if (pageSetup != nullptr) g_object_ref(pageSetup);
  if (settings_ != nullptr) g_object_unref(settings_);
  if (pageSetup_ != nullptr) g_object_unref(pageSetup_);
  settings_ = settings;
  pageSetup_ = pageSetup;
}

GtkPrintSheet::GtkPrintSheet(GtkWindow* parent, WebKitWebView* view, PrintChoices& choices)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))), choices_(choices) {
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent);
  g_object_ref_sink(dialog_);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  // What the engine's own print dialog offers.
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                                GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                                GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                                                GTK_PRINT_CAPABILITY_GENERATE_PS | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                                GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
  if (choices_.settings() != nullptr) gtk_print_unix_dialog_set_settings(dialog, choices_.settings());
  if (choices_.pageSetup() != nullptr) gtk_print_unix_dialog_set_page_setup(dialog, choices_.pageSetup());
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(&GtkPrintSheet::responded), this);
  gtk_window_present(GTK_WINDOW(dialog_));
}

GtkPrintSheet::~GtkPrintSheet() {
  end(sheetCancelReturn);
  g_object_unref(view_);
}

GtkWindow* GtkPrintSheet::window() const { return dialog_ != nullptr ? GTK_WINDOW(dialog_) : nullptr; }

void GtkPrintSheet::end(long) { finish(false); }

void GtkPrintSheet::responded(void*, int response, void* data) {
  static_cast<GtkPrintSheet*>(data)->finish(response == GTK_RESPONSE_OK);
}

void GtkPrintSheet::finish(bool print) {
  if (dialog_ == nullptr) return;
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  if (print) {
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);  // a new one
    GtkPageSetup* pageSetup = gtk_print_unix_dialog_get_page_setup(dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog)) {
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    }
    choices_.remember(settings, pageSetup);
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    webkit_print_operation_set_print_settings(operation, settings);
    if (pageSetup != nullptr) webkit_print_operation_set_page_setup(operation, pageSetup);
    // The operation keeps itself until the engine has printed.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done) { g_object_unref(done); }),
                     nullptr);
    webkit_print_operation_print(operation);
    g_object_unref(settings);
  }
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_window_destroy(GTK_WINDOW(dialog_));
  g_object_unref(dialog_);
  dialog_ = nullptr;
  showing_ = false;
  if (ended_) {
    auto ended = std::move(ended_);
    ended_ = nullptr;
    ended();
  }
}

}  // namespace qlm::gtk
