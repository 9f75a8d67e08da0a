#include "portal/platform/linux/toolkit/gtk_print_sheet.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

namespace qlm::gtk {

void PrintChoices::remember(GtkPrintSettings* settings, GtkPageSetup* pageSetup) {
  settings_ = linux_backend::GObjectPtr<GtkPrintSettings>::ref(settings);
  pageSetup_ = linux_backend::GObjectPtr<GtkPageSetup>::ref(pageSetup);
}

GtkPrintSheet::GtkPrintSheet(GtkWindow* parent, WebKitWebView* view, PrintChoices& choices)
    : dialog_(linux_backend::GObjectPtr<GtkWidget>::refSink(gtk_print_unix_dialog_new(nullptr, parent))),
      view_(linux_backend::GObjectPtr<WebKitWebView>::ref(view)),
      choices_(choices) {
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_.get());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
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
  g_signal_connect(dialog, "response", G_CALLBACK(&GtkPrintSheet::responded), this);
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkPrintSheet::~GtkPrintSheet() { end(sheetCancelReturn); }

GtkWindow* GtkPrintSheet::window() const { return dialog_ ? GTK_WINDOW(dialog_.get()) : nullptr; }

void GtkPrintSheet::end(long) { finish(false); }

void GtkPrintSheet::responded(GtkDialog*, int response, gpointer data) {
  static_cast<GtkPrintSheet*>(data)->finish(response == GTK_RESPONSE_OK);
}

void GtkPrintSheet::finish(bool print) {
  if (!dialog_) return;
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_.get());
  if (print) {
    auto owned = linux_backend::GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(dialog));
    GtkPrintSettings* settings = owned.get();
    GtkPageSetup* pageSetup = gtk_print_unix_dialog_get_page_setup(dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog)) {
      gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    }
    choices_.remember(settings, pageSetup);
    WebKitPrintOperation* operation = webkit_print_operation_new(view_.get());
    webkit_print_operation_set_print_settings(operation, settings);
    if (pageSetup != nullptr) webkit_print_operation_set_page_setup(operation, pageSetup);
    // The operation keeps itself until the engine has printed.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done) { g_object_unref(done); }),
                     nullptr);
    webkit_print_operation_print(operation);
  }
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_window_destroy(GTK_WINDOW(dialog));
  dialog_.reset();
  showing_ = false;
  if (ended_) {
    auto ended = std::move(ended_);
    ended_ = nullptr;
    ended();
  }
}

}  // namespace qlm::gtk
