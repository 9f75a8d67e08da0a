// Saving downloads: always through a Save panel on the page's window, an
// existing file moved to the Trash first, never while locked.
#include "portal/app/app_delegate.hpp"
#include "portal/navigation/download_policy.hpp"

#include <algorithm>

namespace qlm {

namespace {
ExistingItem existingItem(FileKind kind) {
  switch (kind) {
    case FileKind::absent: return ExistingItem::nothing;
    case FileKind::regularFile: return ExistingItem::regularFile;
    case FileKind::other: return ExistingItem::other;
    case FileKind::unreadable: return ExistingItem::unreadable;
  }
  // Reached only by a value outside the enum, which then counts as unreadable.
  return ExistingItem::unreadable;
}
}  // namespace

// Where this code answers with no destination, it first notes a download that still lives as
// declined. That order matters: the answer may set off downloadDidFail, which looks there to tell
// the app's own refusal from a real failure.
void AppDelegate::decideDestination(const std::shared_ptr<Download>& download, const std::string& suggestedFilename,
                                    Once<std::optional<Url>> answer) {
  auto on = windowOf(download->webView().get());
  if (isLocked() || !on || on->hasAttachedSheet()) {
    decline(download);
    return answer(std::nullopt);
  }
  SavePanelSpec panel{savedFileName(suggestedFilename), true, true};
  // The panel may stay open for long, and these references keep neither the download nor the
  // window alive meanwhile.
  std::weak_ptr<Download> weakDownload = download;
  std::weak_ptr<Window> weakWindow = on;
  savePanel = on->presentSavePanel(
      panel, Once<std::optional<Url>>(weakly([weakDownload, weakWindow, answer = std::move(answer)](
                                                 AppDelegate& self, std::optional<Url> chosen) mutable {
                                        self.savePanel.reset();
                                        auto live = weakDownload.lock();
                                        // The lock is asked again because it may have come while
                                        // the panel was open. clearReplacedFile stands last
                                        // because it can move a file: without a choice, or under
                                        // the lock, nothing goes to the Trash.
                                        if (chosen && !self.isLocked() && self.clearReplacedFile(*chosen))
                                          return answer(chosen);
                                        if (live) self.decline(live);
                                        answer(std::nullopt);
                                        // Only a chosen place that could not be cleared earns an
                                        // alert; a panel left without a choice ends quietly.
                                        if (!chosen || self.isLocked()) return;
                                        // The destination answer goes first; the alert follows on the main queue.
                                        self.platform_.mainQueue().post(self.weakly([weakWindow](AppDelegate& later) {
                                          if (auto target = weakWindow.lock()) later.showDownloadFailedAlert(*target);
                                        }));
                                      }),
                                      std::nullopt));
}

// True means the download may be written there. If the move to the Trash fails, the answer is
// false and the existing file stays where it is.
bool AppDelegate::clearReplacedFile(const Url& destination) {
  switch (replaceAction(existingItem(platform_.trash().kindOf(destination)))) {
    case ReplaceAction::useDestination: return true;
    case ReplaceAction::trashFirst: return platform_.trash().moveToTrash(destination);
    case ReplaceAction::refuse: return false;
  }
  return false;
}

void AppDelegate::downloadDidFinish(const std::shared_ptr<Download>& download) {
  // Called for its side effect: an entry for this download and expired ones leave the list.
  takeDeclined(download);
  log(downloadSavedLogLine);
}

void AppDelegate::downloadDidFail(const std::shared_ptr<Download>& download, const LoadError& error) {
  // Taken off before the alert is decided, so the entry goes whether or not an alert follows.
  const bool wasDeclined = takeDeclined(download);
  const bool cancelled = downloadWasCancelled(error.domain, error.code);
  log(downloadEndedLogLine(error.domain, error.code));
  auto on = windowOf(download->webView().get());
  if (on && downloadFailureShowsAlert(wasDeclined, cancelled, isLocked(), on->hasAttachedSheet())) {
    showDownloadFailedAlert(*on);
  }
}

void AppDelegate::showDownloadFailedAlert(Window& on) {
  // Checked here as well because one caller comes through a post to the main queue, and a lock or
  // another sheet may have arrived in between.
  if (isLocked() || on.hasAttachedSheet()) return;
  AlertSpec alert{std::string(downloadFailedTitle),
                  std::string(downloadFailedExplanation),
                  {std::string(downloadFailedButton)},
                  std::nullopt};
  on.presentAlertSheet(alert, Once<AlertResponse>([](AlertResponse) {}, AlertResponse{}));
}

// The list holds weak references and sweeps out the expired ones at each addition, so finished
// downloads do not pile up in it.
void AppDelegate::decline(const std::shared_ptr<Download>& download) {
  std::erase_if(declinedDownloads, [](const std::weak_ptr<Download>& held) { return held.expired(); });
  declinedDownloads.push_back(download);
}

// Tells whether the download was listed and removes it in the same pass. With entries for this
// download, an expired one and another live one, the result is true and only the last remains. The
// download must not be null, since an expired entry locks to null and would match.
bool AppDelegate::takeDeclined(const std::shared_ptr<Download>& download) {
  bool found = false;
  std::erase_if(declinedDownloads, [&](const std::weak_ptr<Download>& held) {
    auto live = held.lock();
    if (live == download) found = true;
    return !live || live == download;
  });
  return found;
}

std::size_t AppDelegate::declinedDownloadsAlive() const {
  return static_cast<std::size_t>(std::count_if(declinedDownloads.begin(), declinedDownloads.end(),
                                                [](const std::weak_ptr<Download>& held) { return !held.expired(); }));
}

}  // namespace qlm
