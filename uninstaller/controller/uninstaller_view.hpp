#pragma once
// What the controller needs from its window. Every call comes on the main
// thread; the window reports the user's actions back to the controller.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qlm {

struct CopyBox {
  std::string title;
  std::string toolTip;
  bool operator==(const CopyBox&) const = default;
};

struct Alert {
  std::string message;
  std::string informativeText;
  std::vector<std::string> buttons;  // the first is the default
  std::optional<std::size_t> destructiveButton;
  std::size_t cancelButton = 0;  // the answer when the alert is dismissed
  bool operator==(const Alert&) const = default;
};

class UninstallerView {
 public:
  virtual ~UninstallerView() = default;
  virtual void setStatus(const std::string& text) = 0;
  // selectOld, selectAll, removeButton, dataBox and keyBox together.
  virtual void setControlsEnabled(bool enabled) = 0;
  // Replaces the list with one check box per copy, in order.
  virtual void showCopyBoxes(const std::vector<CopyBox>& boxes) = 0;
  virtual void setCopyBoxTicked(std::size_t index, bool ticked) = 0;
  virtual void setCopyBoxesEnabled(bool enabled) = 0;
  virtual void setKeyBox(bool visible, bool ticked) = 0;
  // A sheet on the window; `answer` gets the index of the button pressed.
  virtual void ask(const Alert& alert, std::function<void(std::size_t button)> answer) = 0;
  // The report in place of the list; the selection row, both boxes and the
  // remove button go, and Quit becomes "Done" (the default button).
  virtual void showReport(const std::vector<std::string>& lines) = 0;
};

}  // namespace qlm
