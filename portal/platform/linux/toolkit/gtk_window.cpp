#include "portal/platform/linux/toolkit/gtk_window.hpp"

#include "portal/platform/linux/files/app_files.hpp"

#include "portal/platform/linux/toolkit/gtk_sheets.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/engine/gtk_web_view_overlay.hpp"
#include "portal/platform/linux/toolkit/startup_watch.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>

namespace qlm::gtk {

namespace {
int toPixels(double points) { return static_cast<int>(std::lround(std::max(0.0, points))); }

int channel(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// The part of a monitor that windows may use: without the desktop's panels
// on X11 (the window manager's work area); the whole monitor elsewhere, as
// Wayland does not tell.
std::optional<Size> workAreaOf(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) {
    // GTK 4.18 deprecates its X11 calls as a whole; the work area has no other source.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_x11_monitor_get_workarea(monitor, &area);
    G_GNUC_END_IGNORE_DEPRECATIONS
  } else {
    gdk_monitor_get_geometry(monitor, &area);
  }
#else
  gdk_monitor_get_geometry(monitor, &area);
#endif
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

GdkMonitor* monitorOf(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return nullptr;
  return gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
}

// Frames saved by an earlier run: $XDG_CONFIG_HOME/<app id>/window-frames.ini.
std::string framesFile(GtkApplication* application) {
  const char* id = application != nullptr ? g_application_get_application_id(G_APPLICATION(application)) : nullptr;
  if (id == nullptr) return {};
  char* path = g_build_filename(g_get_user_config_dir(), id, "window-frames.ini", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

// The saved sizes, read without following a link or waiting on a FIFO; anything odd reads as none.
GKeyFile* loadFrames(const std::string& file) {
  GKeyFile* keys = g_key_file_new();
  const auto read = linux_backend::readSmallFile(file, 64 * 1024);
  if (read.state == linux_backend::SmallFileRead::State::read) {
    g_key_file_load_from_data(keys, read.bytes.data(), read.bytes.size(), G_KEY_FILE_NONE, nullptr);
  }
  return keys;
}

std::optional<Size> savedFrame(const std::string& file, const std::string& name) {
  if (file.empty()) return std::nullopt;
  GKeyFile* keys = loadFrames(file);
  std::optional<Size> size;
  {
    GError* error = nullptr;
    const int width = g_key_file_get_integer(keys, name.c_str(), "width", &error);
    if (error == nullptr) {
      const int height = g_key_file_get_integer(keys, name.c_str(), "height", &error);
      // A file written by hand may say anything; only plausible sizes count.
      if (error == nullptr && width >= 100 && height >= 100 && width <= 20000 && height <= 20000) {
        size = Size{static_cast<double>(width), static_cast<double>(height)};
      }
    }
    if (error != nullptr) g_error_free(error);
  }
  g_key_file_free(keys);
  return size;
}
}  // namespace

int decorationHeight(GtkWindow* window) {
  GtkWidget* child = gtk_window_get_child(window);
  if (child == nullptr) return 0;
  int windowHeight = 0;
  int childHeight = 0;
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, -1, &windowHeight, nullptr, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &childHeight, nullptr, nullptr, nullptr);
  return std::max(0, windowHeight - childHeight);
}

GtkPortalWindow::GtkPortalWindow(GtkShell& shell, const WindowSpec& windowSpec, std::shared_ptr<GtkWebView> page)
    : shell_(shell), spec_(windowSpec), page_(std::move(page)) {
  // GTK keeps its toplevels; this reference keeps the object past its destroy.
  window_ = linux_backend::GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_application_window_new(shell_.application())));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_.get()), spec_.showsMenuBar ? TRUE : FALSE);
  gtk_window_set_title(window_.get(), spec_.title.c_str());
  Size size = spec_.contentSize;
  if (spec_.frameAutosaveName) {
    if (auto saved = savedFrame(framesFile(shell_.application()), *spec_.frameAutosaveName)) size = *saved;
  }
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  if (spec_.minimumSize) {
    gtk_widget_set_size_request(GTK_WIDGET(overlay_), toPixels(spec_.minimumSize->width),
                                toPixels(spec_.minimumSize->height));
  }
  if (spec_.lightBackground || spec_.darkBackground) {
    css_ = std::make_unique<WidgetCss>("qlm-window-content");
    gtk_widget_add_css_class(GTK_WIDGET(overlay_), "qlm-window-content");
    css_->applyTo(GTK_WIDGET(overlay_));
    applyBackground(false);
  }
  if (page_) {
    GtkWidget* content = page_->widget();
    gtk_widget_set_hexpand(content, TRUE);
    gtk_widget_set_vexpand(content, TRUE);
    gtk_overlay_set_child(overlay_, content);
  }
  gtk_window_set_child(window_.get(), GTK_WIDGET(overlay_));
  applyContentSize(size);
}

// GTK's default size is the whole window's: the menu bar and, on Wayland,
// the title bar GTK draws itself are in it. The page is what is sized, so
// their height is added (the title bar is there once the window is realized;
// present() adds it if it came later).
void GtkPortalWindow::applyContentSize(Size size) {
  contentSize_ = size;
  decorationHeight_ = decorationHeight(window_.get());
  gtk_window_set_default_size(window_.get(), toPixels(size.width), toPixels(size.height) + decorationHeight_);
}

GtkPortalWindow::~GtkPortalWindow() {
  if (!closed_) saveFrame();
  for (auto& sheet : sheets_) sheet->ended_ = nullptr;
  sheets_.clear();
  covers_.clear();
  unwatchSurface();
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  shell_.removeWindow(window_.get());
  if (!closed_) gtk_window_destroy(window_.get());
}

void GtkPortalWindow::applyBackground(bool dark) {
  if (!css_) return;
  std::optional<Colour> background = dark && spec_.darkBackground ? spec_.darkBackground : spec_.lightBackground;
  if (!background) background = spec_.darkBackground;
  css_->load(css_->selector() + " { background-color: rgb(" + std::to_string(channel(background->red)) + "," +
             std::to_string(channel(background->green)) + "," + std::to_string(channel(background->blue)) + "); }");
}

void GtkPortalWindow::attach() {
  shell_.addWindow(window_.get());
  g_signal_connect(window_.get(), "close-request", G_CALLBACK(&GtkPortalWindow::closeRequested), this);
  g_signal_connect(window_.get(), "realize", G_CALLBACK(&GtkPortalWindow::realized), this);
  if (gtk_widget_get_realized(GTK_WIDGET(window_.get()))) watchSurface();
}

void GtkPortalWindow::saveFrame() {
  if (!spec_.frameAutosaveName) return;
  const std::string file = framesFile(shell_.application());
  if (file.empty()) return;
  // The page's size, as it is asked for when the window is made again.
  const Size content = contentBounds();
  const int width = toPixels(content.width);
  const int height = toPixels(content.height);
  if (width <= 0 || height <= 0) return;
  GKeyFile* keys = loadFrames(file);
  g_key_file_set_integer(keys, spec_.frameAutosaveName->c_str(), "width", width);
  g_key_file_set_integer(keys, spec_.frameAutosaveName->c_str(), "height", height);
  gsize length = 0;
  gchar* text = g_key_file_to_data(keys, &length, nullptr);
  // A failure only loses the size.
  if (text != nullptr) linux_backend::replaceFile(file, std::string_view(text, length));
  g_free(text);
  g_key_file_free(keys);
}

void GtkPortalWindow::realized(GtkWidget*, gpointer data) { static_cast<GtkPortalWindow*>(data)->watchSurface(); }

void GtkPortalWindow::watchSurface() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  if (surface == nullptr || surface == surface_) return;
  unwatchSurface();
  surface_ = surface;
  // GTK frees a window's surface when it unrealizes it (on Wayland, also
  // while the window lives on): the weak pointer then clears surface_.
  g_object_add_weak_pointer(G_OBJECT(surface_), reinterpret_cast<gpointer*>(&surface_));
  g_signal_connect(surface, "notify::state", G_CALLBACK(&GtkPortalWindow::stateChanged), this);
}

void GtkPortalWindow::unwatchSurface() {
  if (surface_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(surface_, this);
  g_object_remove_weak_pointer(G_OBJECT(surface_), reinterpret_cast<gpointer*>(&surface_));
  surface_ = nullptr;
}

// On X11 a window the app hides reads as minimized too; only a minimize of a
// shown window counts, and its end is reported once it was. Wayland never
// tells a minimize: compositors that suspend windows nobody can see (GNOME:
// minimized or on another workspace, a few seconds after) say suspended.
void GtkPortalWindow::stateChanged(GdkSurface*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkPortalWindow*>(data);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(self->window_.get()));
  const int away = GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_SUSPENDED;
  const bool now =
      surface != nullptr && GDK_IS_TOPLEVEL(surface) && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & away) != 0;
  if (now == self->minimized_) return;
  if (now && (self->shell_.hideSettling() || !gtk_widget_get_visible(GTK_WIDGET(self->window_.get())))) return;
  self->minimized_ = now;
  if (self->onMinimizedChanged) self->onMinimizedChanged(now);
}

gboolean GtkPortalWindow::closeRequested(GtkWindow*, gpointer data) {
  auto* self = static_cast<GtkPortalWindow*>(data);
  auto keep = self->shared_from_this();
  if (self->closed_) return FALSE;
  auto delegate = self->delegate_.lock();
  if (delegate && !delegate->windowShouldClose(*self)) return TRUE;
  self->close();
  return TRUE;  // closed (and destroyed) by close()
}

void GtkPortalWindow::setTitle(const std::string& title) {
  if (window_) gtk_window_set_title(window_.get(), title.c_str());
}

void GtkPortalWindow::makeKeyAndOrderFront() {
  std::weak_ptr<GtkPortalWindow> weak = weak_from_this();
  // A page opened by another waits for its size (the engine's ready-to-show).
  if (page_ && page_->holdShowUntilReady([weak] {
        if (auto self = weak.lock()) self->present();
      })) {
    return;
  }
  present();
}

void GtkPortalWindow::present() {
  if (closed_ || shell_.hidden()) return;  // shown again with the app
  watchWindowStart(window_.get());
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) {
    gtk_widget_realize(GTK_WIDGET(window_.get()));
    if (decorationHeight(window_.get()) != decorationHeight_) applyContentSize(contentSize_);
  }
  shell_.present(window_.get());
}

void GtkPortalWindow::setContentSize(Size size) {
  if (closed_) return;
  applyContentSize(size);
}

bool GtkPortalWindow::isKey() const { return !closed_ && gtk_window_is_active(window_.get()); }

void GtkPortalWindow::orderOut() { gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE); }

void GtkPortalWindow::close() {
  if (closed_) return;
  auto keep = shared_from_this();  // the delegate may let go of us while it hears of it
  closed_ = true;
  saveFrame();
  auto sheets = std::move(sheets_);
  for (auto& sheet : sheets) {
    sheet->ended_ = nullptr;
    sheet->end(sheetCancelReturn);
  }
  if (auto delegate = delegate_.lock()) delegate->windowWillClose(*this);
  for (auto& cover : covers_) cover->remove();
  covers_.clear();
  shell_.removeWindow(window_.get());
  gtk_window_destroy(window_.get());
}

bool GtkPortalWindow::isMiniaturized() const { return minimized_; }

void GtkPortalWindow::miniaturize() { gtk_window_minimize(window_.get()); }
void GtkPortalWindow::deminiaturize() {
  gtk_window_unminimize(window_.get());
  gtk_window_present(window_.get());
}

std::optional<Size> GtkPortalWindow::screenVisibleSize() const { return workAreaOf(monitorOf(window_.get())); }

void GtkPortalWindow::makeFirstResponder(WebView& webView) {
  if (auto* view = dynamic_cast<GtkWebView*>(&webView)) gtk_widget_grab_focus(view->widget());
}

std::shared_ptr<GtkSheet> GtkPortalWindow::sheet() const {
  for (const auto& each : sheets_) {
    if (each->isShowing()) return each;
  }
  return nullptr;
}

std::shared_ptr<GtkLockCover> GtkPortalWindow::cover() const {
  for (const auto& each : covers_) {
    if (!each->removed()) return each;
  }
  return nullptr;
}

bool GtkPortalWindow::hasAttachedSheet() const { return sheet() != nullptr; }

void GtkPortalWindow::endAttachedSheet(long code) {
  if (auto showing = sheet()) showing->end(code);
}

std::shared_ptr<GtkSheet> GtkPortalWindow::attachSheet(std::shared_ptr<GtkSheet> sheet) {
  std::weak_ptr<GtkPortalWindow> weak = weak_from_this();
  GtkSheet* raw = sheet.get();
  sheet->ended_ = [weak, raw] {
    auto self = weak.lock();
    if (!self) return;
    auto& list = self->sheets_;
    list.erase(std::remove_if(list.begin(), list.end(), [raw](const auto& each) { return each.get() == raw; }),
               list.end());
  };
  sheets_.push_back(sheet);
  return sheet;
}

std::shared_ptr<Sheet> GtkPortalWindow::presentAlertSheet(const AlertSpec& alert, Once<AlertResponse> answer) {
  return attachSheet(std::make_shared<GtkAlertSheet>(window_.get(), alert, std::move(answer)));
}

std::shared_ptr<Sheet> GtkPortalWindow::presentOpenPanel(const OpenPanelParameters& parameters,
                                                         Once<FileChoice> answer) {
  return attachSheet(std::make_shared<GtkFilePanelSheet>(window_.get(), parameters, std::move(answer)));
}

std::shared_ptr<Sheet> GtkPortalWindow::presentSavePanel(const SavePanelSpec& panel, Once<std::optional<Url>> answer) {
  return attachSheet(std::make_shared<GtkFilePanelSheet>(window_.get(), panel, std::move(answer)));
}

std::shared_ptr<GtkSheet> GtkPortalWindow::presentPrintSheet(WebKitWebView* view) {
  return attachSheet(std::make_shared<GtkPrintSheet>(window_.get(), view, shell_.printChoices));
}

std::shared_ptr<LockOverlayView> GtkPortalWindow::addLockCover(const LockCoverLook& look, LockCoverEvents events) {
  covers_.erase(std::remove_if(covers_.begin(), covers_.end(), [](const auto& each) { return each->removed(); }),
                covers_.end());
  auto cover = std::make_shared<GtkLockCover>(overlay_, look, std::move(events));
  cover->onRemoved = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->coversChanged();
  };
  covers_.push_back(cover);
  coversChanged();
  return cover;
}

void GtkPortalWindow::coversChanged() {
  const bool covered = std::any_of(covers_.begin(), covers_.end(), [](const auto& each) { return !each->removed(); });
  shell_.setCovered(window_.get(), covered);
  // The menu bar's items are off under the cover; F10 would still move the
  // keyboard there, away from the cover.
  gtk_window_set_handle_menubar_accel(window_.get(), covered ? FALSE : TRUE);
}

void GtkPortalWindow::centerOn(const Window& other) {
  const auto* parent = dynamic_cast<const GtkPortalWindow*>(&other);
  if (closed_ || parent == nullptr || parent->closed_) return;
  gtk_window_set_transient_for(window_.get(), parent->window_.get());
}

Size GtkPortalWindow::contentBounds() const {
  const int width = gtk_widget_get_width(GTK_WIDGET(overlay_));
  const int height = gtk_widget_get_height(GTK_WIDGET(overlay_));
  if (width > 0 && height > 0) return Size{static_cast<double>(width), static_cast<double>(height)};
  // Not laid out yet: the size it opens with.
  int defaultWidth = 0;
  int defaultHeight = 0;
  gtk_window_get_default_size(window_.get(), &defaultWidth, &defaultHeight);
  return Size{static_cast<double>(std::max(0, defaultWidth)),
              static_cast<double>(std::max(0, defaultHeight - decorationHeight_))};
}

std::shared_ptr<WebViewOverlay> GtkPortalWindow::addWebViewOverlay(const std::shared_ptr<WebView>& page,
                                                                   const WebView& below) {
  auto view = std::dynamic_pointer_cast<GtkWebView>(page);
  const auto* under = dynamic_cast<const GtkWebView*>(&below);
  if (closed_ || !view || under == nullptr) return nullptr;
  return std::make_shared<GtkWebViewOverlay>(overlay_, view, under->widget());
}

// The window system -----------------------------------------------------------------

std::shared_ptr<Window> GtkPortalWindowSystem::makeWindow(const WindowSpec& windowSpec,
                                                          const std::shared_ptr<WebView>& page) {
  auto view = std::dynamic_pointer_cast<GtkWebView>(page);
  if (page && !view) return nullptr;  // a view of another engine
  auto window = std::make_shared<GtkPortalWindow>(shell_, windowSpec, view);
  window->attach();
  if (!colourScheme_) {
    // The background follows the desktop's colour scheme while the app runs.
    colourScheme_ = std::make_unique<ColourScheme>();
    colourScheme_->onChanged = [this] {
      for (const auto& weak : windows_) {
        if (auto each = weak.lock()) each->applyBackground(colourScheme_->prefersDark());
      }
    };
  }
  window->applyBackground(colourScheme_->prefersDark());
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& each) { return each.expired(); }),
                 windows_.end());
  windows_.push_back(window);
  return window;
}

// The main screen is the monitor the main window (the first one made) is
// on; before it shows, the desktop's primary monitor on X11, else the first.
std::optional<Size> GtkPortalWindowSystem::mainScreenVisibleSize() const {
  for (const auto& weak : windows_) {
    auto window = weak.lock();
    if (!window || window->closed()) continue;
    if (auto size = workAreaOf(monitorOf(window->gtkWindow()))) return size;
    break;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    // Deprecated with the rest of GTK's X11 calls; no portable call names a primary monitor.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (auto size = workAreaOf(primary)) return size;
  }
#endif
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  auto monitor = linux_backend::GObjectPtr<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
  return workAreaOf(monitor.get());
}

namespace {
// The password dialog used when no cover is up; it owns itself until answered.
class PasswordDialog {
 public:
  PasswordDialog(GtkWindow* parent, const std::string& reason, PasswordAnswer answer) : answer_(std::move(answer)) {
    window_ = newDialogWindow(parent);
    GtkWidget* box = newDialogColumn();
    GtkWidget* label = gtk_label_new(reason.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_box_append(GTK_BOX(box), label);
    field_ = gtk_password_entry_new();
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Password", -1);
    gtk_widget_set_size_request(field_, 260, -1);
    g_signal_connect_swapped(field_, "activate", G_CALLBACK(+[](PasswordDialog* self) { self->finish(true); }), this);
    gtk_box_append(GTK_BOX(box), field_);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(row, GTK_ALIGN_END);
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    GtkWidget* ok = gtk_button_new_with_label("OK");
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(+[](PasswordDialog* self) { self->finish(false); }), this);
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(+[](PasswordDialog* self) { self->finish(true); }), this);
    gtk_box_append(GTK_BOX(row), cancel);
    gtk_box_append(GTK_BOX(row), ok);
    gtk_box_append(GTK_BOX(box), row);
    gtk_window_set_child(window_, box);
    g_signal_connect_swapped(window_, "close-request", G_CALLBACK(+[](PasswordDialog* self) -> gboolean {
                               self->finish(false);
                               return TRUE;
                             }),
                             this);
    gtk_window_present(window_);
    gtk_widget_grab_focus(field_);
  }

 private:
  void finish(bool submit) {
    std::optional<SecretText> secret;
    if (submit) secret.emplace(gtk_editable_get_text(GTK_EDITABLE(field_)));
    gtk_editable_set_text(GTK_EDITABLE(field_), "");
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(field_, this);
    gtk_window_destroy(window_);
    PasswordAnswer answer = std::move(answer_);
    delete this;
    answer(std::move(secret));
  }
  GtkWindow* window_;
  GtkWidget* field_;
  PasswordAnswer answer_;
};
}  // namespace

void GtkPortalWindowSystem::askPassword(const std::string& reason, PasswordAnswer answer) {
  std::shared_ptr<GtkPortalWindow> withCover;
  std::shared_ptr<GtkPortalWindow> key;
  for (const auto& weak : windows_) {
    auto window = weak.lock();
    if (!window || window->closed()) continue;
    if (!key && window->isKey()) key = window;
    if (window->cover() && (!withCover || window->isKey())) withCover = window;
  }
  if (withCover) {
    withCover->cover()->askPassword(reason, std::move(answer));
    return;
  }
  GtkWindow* parent = key ? key->gtkWindow() : (shell_.windows().empty() ? nullptr : shell_.windows().front());
  new PasswordDialog(parent, passwordPromptText(reason), std::move(answer));
}

void GtkPortalWindowSystem::passwordRefused() {
  for (const auto& weak : windows_) {
    auto window = weak.lock();
    if (window && !window->closed() && window->cover()) window->cover()->passwordRefused();
  }
}

}  // namespace qlm::gtk
