// The page's alerts, confirmations, prompts, file chooser and printing: only
// for the practice's own frames, only while the user can see and answer them,
// always as a sheet on the page's window.
#include "portal/app/app_delegate.hpp"

namespace qlm {

// Each panel must pass this before presenting. One sheet per window is the rule, so a second
// dialog asked for while the first is open is not queued: its caller answers at once with the
// refusing value.
bool AppDelegate::mayShowPageDialog(const FrameInfo& frame, Window& on) const {
  return mediaCaptureOrigin(frame.securityOrigin) == values_.practiceOrigin && !isLocked() && !on.hasAttachedSheet();
}

// pageDialog holds the open sheet until it is answered.
void AppDelegate::presentPageDialog(const AlertSpec& alert, Window& on, UniqueFunction<void(AlertResponse)> answer) {
  pageDialog = on.presentAlertSheet(
      alert, Once<AlertResponse>(
                 [weak = weak_from_this(), answer = std::move(answer)](AlertResponse response) mutable {
                   // Cleared before the answer runs, so that a new dialog opened in response is
                   // not wiped out by this reset. The answer is given even if the delegate is
                   // gone, because the page is still waiting for it.
                   if (auto self = weak.lock()) self->pageDialog.reset();
                   answer(std::move(response));
                 },
                 AlertResponse{}));
}

void AppDelegate::runAlertPanel(const std::shared_ptr<WebView>& page, const std::string& message,
                                const FrameInfo& frame, Once<> done) {
  auto on = windowOf(page.get());
  // A dialog that may not be shown counts as dismissed, so the page's script goes on instead of
  // waiting.
  if (!mayShowPageDialog(frame, *on)) return done();
  presentPageDialog({message, "", {"OK"}, std::nullopt}, *on,
                    [done = std::move(done)](AlertResponse) mutable { done(); });
}

// Only the first button, OK, gives true. Cancel, any other response code and a dialog that may not
// be shown all give false.
void AppDelegate::runConfirmPanel(const std::shared_ptr<WebView>& page, const std::string& message,
                                  const FrameInfo& frame, Once<bool> done) {
  auto on = windowOf(page.get());
  if (!mayShowPageDialog(frame, *on)) return done(false);
  presentPageDialog(
      {message, "", {"OK", "Cancel"}, std::nullopt}, *on,
      [done = std::move(done)](AlertResponse response) mutable { done(response.code == alertFirstButtonReturn); });
}

// The page can tell an empty entry from a cancelled one: OK with nothing typed gives an empty
// string, while Cancel or a refused dialog gives no value. A missing default text starts the field
// empty.
void AppDelegate::runTextInputPanel(const std::shared_ptr<WebView>& page, const std::string& prompt,
                                    const std::optional<std::string>& defaultText, const FrameInfo& frame,
                                    Once<std::optional<std::string>> done) {
  auto on = windowOf(page.get());
  if (!mayShowPageDialog(frame, *on)) return done(std::nullopt);
  AlertSpec alert{prompt, "", {"OK", "Cancel"}, AlertTextField{defaultText.value_or(""), 260, 24}};
  presentPageDialog(alert, *on, [done = std::move(done)](AlertResponse response) mutable {
    if (response.code == alertFirstButtonReturn) return done(response.fieldText.value_or(""));
    done(std::nullopt);
  });
}

void AppDelegate::runOpenPanel(const std::shared_ptr<WebView>& page, const OpenPanelParameters& parameters,
                               const FrameInfo& frame, Once<FileChoice> done) {
  auto on = windowOf(page.get());
  if (!mayShowPageDialog(frame, *on)) return done(std::nullopt);
  openPanel = on->presentOpenPanel(
      parameters, Once<FileChoice>(weakly([done = std::move(done)](AppDelegate& self, FileChoice chosen) mutable {
                                     self.openPanel.reset();
                                     // The lock is tested again because it may have closed while
                                     // the panel was open; files chosen by then are dropped, and
                                     // the page sees a cancelled choice.
                                     if (chosen && !self.isLocked()) return done(std::move(chosen));
                                     done(std::nullopt);
                                   }),
                                   std::nullopt));
}

void AppDelegate::pagePrintRequested(const std::shared_ptr<WebView>& page) {
  // The page's print() returns first.
  platform_.mainQueue().post(weakly([weakPage = std::weak_ptr<WebView>(page)](AppDelegate& self) {
    if (auto live = weakPage.lock()) self.printPage(live);
  }));
}

// Printing has no frame to check, so only the lock and the sheet rule apply. Unlike the dialogs,
// it also accepts a page that no longer has a window and does nothing.
void AppDelegate::printPage(const std::shared_ptr<WebView>& page) {
  auto on = windowOf(page.get());
  if (isLocked() || !on || on->hasAttachedSheet()) return;
  page->runPrintOperation(*on);
}

// A child window that has the keyboard focus wins. If none has it, the main page is printed,
// whether or not its own window is in front.
void AppDelegate::printFrontWindow() {
  if (isLocked()) return;
  for (const auto& child : childWindows) {
    if (child.window->isKey()) return printPage(child.page);
  }
  if (webView) printPage(webView);
}

}  // namespace qlm
