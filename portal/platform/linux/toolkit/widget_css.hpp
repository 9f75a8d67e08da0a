#pragma once
// A style sheet that applies to one widget and what it holds. GTK 4.10 took
// style providers off single widgets: the sheet is the display's, and reaches
// only the widgets given its class name, unique to this sheet.
#include "portal/platform/linux/gobject_ptr.hpp"

#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GdkDisplay GdkDisplay;

namespace qlm::gtk {

class WidgetCss {
 public:
  // `prefix` begins the class name ("qlm-lock-cover" gives "qlm-lock-cover-7").
  explicit WidgetCss(std::string_view prefix);
  ~WidgetCss();
  WidgetCss(const WidgetCss&) = delete;
  WidgetCss& operator=(const WidgetCss&) = delete;

  // The selector of the widgets this sheet reaches, for the rules' text.
  std::string selector() const { return "." + className_; }
  void applyTo(GtkWidget* widget) const;
  // Replaces the sheet's rules.
  void load(const std::string& css);

 private:
  std::string className_;
  GdkDisplay* display_ = nullptr;
  linux_backend::GObjectPtr<GtkCssProvider> provider_;
};

}  // namespace qlm::gtk
