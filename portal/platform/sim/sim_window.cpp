/*
 * Simulates windows with their sheets, lock covers and web view overlays, and lets a test act on
 * them as the user would. Presenting a sheet stores its answer callback; ending the sheet or
 * choosing in it marks it as gone and then answers. Sheets, covers and overlays stay in the
 * window's lists afterwards, so lookups skip the ended or removed ones. The window system is
 * shared by its windows and holds the one key window.
 */
#include "portal/platform/sim/sim_window.hpp"

namespace qlm::sim {

void SimSheet::end(long code) {
  if (!showing) return;
  // Cleared before the answer runs, so a callback that presents another sheet finds this one gone,
  // and a second end() does nothing.
  showing = false;
  endedWith = code;
  switch (kind) {
    case Kind::alert: {
      AlertResponse response{code, std::nullopt};
      // The answer carries the text as it stands now, whichever button or code ended the alert.
      if (alert.textField) response.fieldText = alert.textField->text;
      alertAnswer(std::move(response));
      break;
    }
    // Ending a panel by code never carries a choice; files or a destination come only from the
    // choose drivers below.
    case Kind::openPanel: openAnswer(std::nullopt); break;
    case Kind::savePanel: saveAnswer(std::nullopt); break;
    case Kind::print: break;  // ended unprinted
  }
}

void SimSheet::pressButton(std::size_t index, std::optional<std::string> fieldText) {
  if (!showing || kind != Kind::alert) return;
  // Typed in before end(), which reads the field for the answer.
  if (fieldText && alert.textField) alert.textField->text = *fieldText;
  // Buttons count from zero: index 0 gives alertFirstButtonReturn itself, index 2 gives that plus
  // 2.
  end(alertFirstButtonReturn + static_cast<long>(index));
}

void SimSheet::chooseFiles(std::vector<Url> urls) {
  if (!showing || kind != Kind::openPanel) return;
  // Repeats the steps of end() without calling it, since end() would answer with nullopt in place
  // of the files.
  showing = false;
  endedWith = alertFirstButtonReturn;
  openAnswer(std::move(urls));
}

void SimSheet::chooseSaveDestination(std::optional<Url> url) {
  if (!showing || kind != Kind::savePanel) return;
  showing = false;
  endedWith = alertFirstButtonReturn;
  // A nullopt is passed on as it is, though the panel still counts as ended by its first button.
  saveAnswer(std::move(url));
}

void SimLockOverlayView::pressKey(std::uint16_t keyCode) {
  // A removed cover may still be held by a test, but its keys no longer reach the app.
  if (!removed && events.keyDown) events.keyDown(keyCode);
}

void SimLockOverlayView::pressUnlock() {
  if (!removed && events.unlockPressed) events.unlockPressed();
}

void SimWindow::makeKeyAndOrderFront() {
  front = true;
  orderedOut = false;
  // Replaces whichever window was key before. The reference is weak, so being key doesn't keep a
  // window alive.
  system_.keyWindow = weak_from_this();
}

void SimWindow::miniaturize() {
  // Only a real change is reported, so a repeated call stays silent.
  if (miniaturized) return;
  miniaturized = true;
  if (system_.miniaturizeChanged) system_.miniaturizeChanged(*this, true);
}

void SimWindow::deminiaturize() {
  if (!miniaturized) return;
  miniaturized = false;
  if (system_.miniaturizeChanged) system_.miniaturizeChanged(*this, false);
}

bool SimWindow::isKey() const { return !closed && system_.keyWindow.lock().get() == this; }

void SimWindow::close() {
  if (closed) return;
  // Set before the delegate is told, so a close() from inside windowWillClose() returns at once.
  // The key status is given up first for the same reason: the delegate sees a finished state.
  closed = true;
  if (system_.keyWindow.lock().get() == this) system_.keyWindow.reset();
  if (auto target = delegate.lock()) target->windowWillClose(*this);
}

void SimWindow::userCloses() {
  auto target = delegate.lock();
  // Only the user's close can be refused; close() itself doesn't ask. A window without a delegate
  // closes.
  if (!target || target->windowShouldClose(*this)) close();
}

std::shared_ptr<SimSheet> SimWindow::sheet() const {
  // The oldest sheet still showing wins: with two up, the second is found only after the first has
  // ended.
  for (const auto& each : sheets) {
    if (each->showing) return each;
  }
  return nullptr;
}

std::shared_ptr<SimLockOverlayView> SimWindow::cover() const {
  // The first cover not yet removed, in the order they were added.
  for (const auto& each : covers) {
    if (!each->removed) return each;
  }
  return nullptr;
}

bool SimWindow::hasAttachedSheet() const { return sheet() != nullptr; }

void SimWindow::endAttachedSheet(long code) {
  if (auto showing = sheet()) showing->end(code);
}

std::shared_ptr<SimSheet> SimWindow::attach(std::shared_ptr<SimSheet> sheet) {
  sheets.push_back(sheet);
  return sheet;
}

std::shared_ptr<Sheet> SimWindow::presentAlertSheet(const AlertSpec& alert, Once<AlertResponse> answer) {
  auto sheet = std::make_shared<SimSheet>();
  sheet->kind = SimSheet::Kind::alert;
  sheet->alert = alert;
  sheet->alertAnswer = std::move(answer);
  return attach(sheet);
}

std::shared_ptr<Sheet> SimWindow::presentOpenPanel(const OpenPanelParameters& parameters, Once<FileChoice> answer) {
  auto sheet = std::make_shared<SimSheet>();
  sheet->kind = SimSheet::Kind::openPanel;
  sheet->openParameters = parameters;
  sheet->openAnswer = std::move(answer);
  return attach(sheet);
}

std::shared_ptr<Sheet> SimWindow::presentSavePanel(const SavePanelSpec& panel, Once<std::optional<Url>> answer) {
  auto sheet = std::make_shared<SimSheet>();
  sheet->kind = SimSheet::Kind::savePanel;
  sheet->savePanel = panel;
  sheet->saveAnswer = std::move(answer);
  return attach(sheet);
}

std::shared_ptr<SimSheet> SimWindow::presentPrintSheet() {
  auto sheet = std::make_shared<SimSheet>();
  sheet->kind = SimSheet::Kind::print;
  return attach(sheet);
}

std::shared_ptr<LockOverlayView> SimWindow::addLockCover(const LockCoverLook& look, LockCoverEvents events) {
  auto made = std::make_shared<SimLockOverlayView>(look, std::move(events));
  covers.push_back(made);
  return made;
}

std::shared_ptr<WebViewOverlay> SimWindow::addWebViewOverlay(const std::shared_ptr<WebView>& overlaid,
                                                             const WebView& below) {
  auto made = std::make_shared<SimWebViewOverlay>(overlaid, &below);
  overlays.push_back(made);
  return made;
}

std::shared_ptr<SimWebViewOverlay> SimWindow::overlayOf(const WebView& overlaid) const {
  for (const auto& each : overlays) {
    // Compared by address. An overlay whose page has gone locks to null and so matches no view.
    if (!each->removed && each->page.lock().get() == &overlaid) return each;
  }
  return nullptr;
}

std::shared_ptr<Window> SimWindowSystem::makeWindow(const WindowSpec& windowSpec,
                                                    const std::shared_ptr<WebView>& page) {
  // The window keeps using this system for the key window and the miniaturize callback, so the
  // system must outlive it.
  auto window = std::make_shared<SimWindow>(*this, windowSpec, page);
  windows.push_back(window);
  return window;
}

}  // namespace qlm::sim
