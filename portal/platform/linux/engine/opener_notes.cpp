#include "portal/platform/linux/engine/opener_notes.hpp"

#include "portal/platform/linux/engine/frame_notes.hpp"

#include <algorithm>

namespace qlm::linux_backend {

namespace {
bool asksFor(const OpenNote& note, const std::optional<Url>& requested, const std::optional<Url>& current) {
  if (note.url.empty()) return !requested || requested->absoluteString() == "about:blank";
  if (!requested) return false;
  if (auto absolute = Url::parse(note.url); absolute && absolute->scheme()) {
    return absolute->absoluteString() == requested->absoluteString();
  }
  if (!note.isMainFrame || !current) return false;
  auto resolved = Url::resolve(note.url, *current);
  return resolved && resolved->absoluteString() == requested->absoluteString();
}
}  // namespace

void OpenerNotes::add(OpenNote note, std::int64_t nowMs) {
  if (notes_.size() >= openerNotesMax) notes_.pop_front();
  notes_.push_back({std::move(note), nowMs});
}

std::optional<OpenNote> OpenerNotes::take(const std::optional<Url>& requested, const std::optional<Url>& current,
                                          std::int64_t nowMs) {
  std::erase_if(notes_,
                [nowMs](const Entry& entry) { return nowMs < entry.atMs || nowMs - entry.atMs > frameNoteLifetimeMs; });
  auto found = std::find_if(notes_.begin(), notes_.end(),
                            [&](const Entry& entry) { return asksFor(entry.note, requested, current); });
  if (found == notes_.end()) return std::nullopt;
  OpenNote note = std::move(found->note);
  notes_.erase(notes_.begin(), std::next(found));
  return note;
}

}  // namespace qlm::linux_backend
