#pragma once
// The uninstaller's window in GTK 4: the controller's view. Everything here
// runs on the main thread.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "uninstaller/controller/uninstaller_controller.hpp"
#include "uninstaller/controller/uninstaller_view.hpp"

namespace qlm {

class UninstallerWindow final : public UninstallerView {
 public:
  // Builds the window (not yet shown) for `application`, or standalone when null.
  explicit UninstallerWindow(GtkApplication* application);
  ~UninstallerWindow() override;
  UninstallerWindow(const UninstallerWindow&) = delete;
  UninstallerWindow& operator=(const UninstallerWindow&) = delete;

  // Wires the controls to the controller; `quit` ends the program.
  void connect(UninstallerController& controller, std::function<void()> quit);
  void present();

  void setStatus(const std::string& text) override;
  void setControlsEnabled(bool enabled) override;
  void showCopyBoxes(const std::vector<CopyBox>& boxes) override;
  void setCopyBoxTicked(std::size_t index, bool ticked) override;
  void setCopyBoxesEnabled(bool enabled) override;
  void setKeyBox(bool visible, bool ticked) override;
  void ask(const Alert& alert, std::function<void(std::size_t)> answer) override;
  void showReport(const std::vector<std::string>& lines) override;

  // For tests and screenshots.
  GtkWidget* window() const { return window_; }
  GtkWidget* list() const { return list_; }
  GtkWidget* content() const { return content_; }
  GtkWidget* status() const { return status_; }
  GtkWidget* dataBox() const { return dataBox_; }
  GtkWidget* keyBox() const { return keyBox_; }
  GtkWidget* selectOld() const { return selectOld_; }
  GtkWidget* selectAll() const { return selectAll_; }
  GtkWidget* removeButton() const { return removeButton_; }
  GtkWidget* quitButton() const { return quitButton_; }
  const std::vector<GtkWidget*>& boxes() const { return boxes_; }
  GtkWidget* openAlert() const { return alert_; }

 private:
  static void onCopyToggled(GtkCheckButton* button, gpointer self);

  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* list_ = nullptr;
  GtkWidget* scroller_ = nullptr;  // the list scrolls inside it
  GtkWidget* status_ = nullptr;
  GtkWidget* dataBox_ = nullptr;
  GtkWidget* keyBox_ = nullptr;
  GtkWidget* selectOld_ = nullptr;
  GtkWidget* selectAll_ = nullptr;
  GtkWidget* removeButton_ = nullptr;
  GtkWidget* quitButton_ = nullptr;
  GtkWidget* selectionRow_ = nullptr;
  GtkWidget* alert_ = nullptr;
  GtkWidget* returnButton_ = nullptr;  // what the Return key presses
  std::vector<GtkWidget*> boxes_;
  UninstallerController* controller_ = nullptr;
  std::function<void()> quit_;
  bool updating_ = false;  // set while the controller changes a box, so no echo comes back
};

// Saves what `widget` shows as a PNG; false when it has not been drawn yet.
bool saveScreenshot(GtkWidget* widget, const std::string& path);

}  // namespace qlm
