#pragma once
// Printing as a sheet of its window: the desktop's print dialog, modal to the
// window but not blocking the app, ended like every sheet (the lock ends it
// and nothing is printed). The engine prints only after the user chose Print.
#include "portal/platform/linux/toolkit/gtk_sheets.hpp"

typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkDialog GtkDialog;

namespace qlm::gtk {

// The print settings and page setup of this run: what the user last printed
// with, offered again by the next print dialog.
class PrintChoices {
 public:
  PrintChoices() = default;
  PrintChoices(const PrintChoices&) = delete;
  PrintChoices& operator=(const PrintChoices&) = delete;
  GtkPrintSettings* settings() const { return settings_.get(); }
  GtkPageSetup* pageSetup() const { return pageSetup_.get(); }
  // Takes references of its own.
  void remember(GtkPrintSettings* settings, GtkPageSetup* pageSetup);

 private:
  linux_backend::GObjectPtr<GtkPrintSettings> settings_;
  linux_backend::GObjectPtr<GtkPageSetup> pageSetup_;
};

class GtkPrintSheet : public GtkSheet {
 public:
  GtkPrintSheet(GtkWindow* parent, WebKitWebView* view, PrintChoices& choices);
  ~GtkPrintSheet() override;
  // Ends the dialog without printing.
  void end(long code) override;

  GtkWindow* window() const;

 private:
  static void responded(GtkDialog* dialog, int response, gpointer data);
  void finish(bool print);

  linux_backend::GObjectPtr<GtkWidget> dialog_;  // empty once ended
  linux_backend::GObjectPtr<WebKitWebView> view_;
  PrintChoices& choices_;
};

}  // namespace qlm::gtk
