#pragma once
// Printing as a sheet of its window: the desktop's print dialog, modal to the
// window but not blocking the app, ended like every sheet (the lock ends it
// and nothing is printed). The engine prints only after the user chose Print.
#include "portal/platform/linux/gtk/gtk_sheets.hpp"

typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _WebKitWebView WebKitWebView;

namespace qlm::gtk {

// The print settings and page setup of this run: what the user last printed
// with, offered again by the next print dialog.
class PrintChoices {
 public:
  PrintChoices() = default;
  ~PrintChoices();
  PrintChoices(const PrintChoices&) = delete;
  PrintChoices& operator=(const PrintChoices&) = delete;
  GtkPrintSettings* settings() const { return settings_; }
  GtkPageSetup* pageSetup() const { return pageSetup_; }
  // Takes references of its own.
  void remember(GtkPrintSettings* settings, GtkPageSetup* pageSetup);

 private:
  GtkPrintSettings* settings_ = nullptr;
  GtkPageSetup* pageSetup_ = nullptr;
};

class GtkPrintSheet : public GtkSheet {
 public:
  GtkPrintSheet(GtkWindow* parent, WebKitWebView* view, PrintChoices& choices);
  ~GtkPrintSheet() override;
  // Ends the dialog without printing.
  void end(long code) override;

  GtkWindow* window() const;

 private:
  static void responded(void* dialog, int response, void* data);
  void finish(bool print);

  GtkWidget* dialog_ = nullptr;
  WebKitWebView* view_ = nullptr;
  PrintChoices& choices_;
};

}  // namespace qlm::gtk
