#pragma once
// Sheets: alerts and file panels shown modal to the window they belong to.
#include "portal/platform/linux/gobject_ptr.hpp"
#include "portal/platform/window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileDialog GtkFileDialog;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GtkButton GtkButton;
typedef struct _GtkEntry GtkEntry;
typedef struct _GtkEventControllerKey GtkEventControllerKey;

namespace qlm::gtk {

// The window of a modal dialog on `parent`: fixed size, no title, gone with its parent.
GtkWindow* newDialogWindow(GtkWindow* parent);
// The dialog's content column, 12 apart and 18 from the edges.
GtkWidget* newDialogColumn();

class GtkSheet : public Sheet {
 public:
  bool isShowing() const override { return showing_; }

 protected:
  // Every sheet tells its window once when it ends.
  std::function<void()> ended_;
  bool showing_ = true;
  friend class GtkPortalWindow;
};

// An alert: the message, the informative text, an optional single-line field
// and its buttons. The first button is the default (Return); a button titled
// "Cancel" answers Escape.
class GtkAlertSheet : public GtkSheet {
 public:
  GtkAlertSheet(GtkWindow* parent, const AlertSpec& alert, Once<AlertResponse> answer);
  ~GtkAlertSheet() override;
  void end(long code) override;

  GtkWindow* window() const { return window_.get(); }
  GtkWidget* button(std::size_t index) const { return index < buttons_.size() ? buttons_[index] : nullptr; }
  GtkWidget* field() const { return field_; }

 private:
  static void clicked(GtkButton* button, gpointer data);
  // `state` is the GdkModifierType of the press.
  static gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode, unsigned state,
                             gpointer data);
  static void fieldActivated(GtkEntry* field, gpointer data);

  linux_backend::GObjectPtr<GtkWindow> window_;
  GtkWidget* field_ = nullptr;
  std::vector<GtkWidget*> buttons_;
  std::optional<long> cancelCode_;
  Once<AlertResponse> answer_;
};

// An open or save panel on the desktop's file chooser (GtkFileDialog, the
// desktop's portal where there is one). Ending the sheet cancels the chooser.
class GtkFilePanelSheet : public GtkSheet {
 public:
  GtkFilePanelSheet(GtkWindow* parent, const OpenPanelParameters& parameters, Once<FileChoice> answer);
  GtkFilePanelSheet(GtkWindow* parent, const SavePanelSpec& panel, Once<std::optional<Url>> answer);
  ~GtkFilePanelSheet() override;
  void end(long code) override;

 private:
  enum class Choosing { file, files, folder, folders, saveFile };
  // The chooser's answer outlives the sheet: it reaches the sheet only while
  // the sheet still waits for it.
  struct Request {
    GtkFilePanelSheet* sheet;
    Choosing choosing;
  };
  void start(GtkWindow* parent, Choosing choosing);
  static void chosen(GObject* dialog, GAsyncResult* result, gpointer data);
  void finish(std::vector<Url> urls);

  linux_backend::GObjectPtr<GtkFileDialog> dialog_;
  linux_backend::GObjectPtr<GCancellable> cancellable_;
  Request* request_ = nullptr;
  bool saving_ = false;
  Once<FileChoice> openAnswer_;
  Once<std::optional<Url>> saveAnswer_;
};

}  // namespace qlm::gtk
