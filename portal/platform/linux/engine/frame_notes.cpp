#include "portal/platform/linux/engine/frame_notes.hpp"

#include <algorithm>

namespace qlm::linux_backend {

namespace {
bool hasMessage(FrameNoteKind kind) {
  return kind == FrameNoteKind::alert || kind == FrameNoteKind::confirm || kind == FrameNoteKind::prompt ||
         kind == FrameNoteKind::link || kind == FrameNoteKind::linkDownload;
}

bool asksFolders(const FrameNote& note) {
  constexpr std::string_view mark = " folder";
  return note.kind == FrameNoteKind::fileChooser && note.text && note.text->ends_with(mark);
}

NotedFrame frameOf(const FrameNote& note) { return {note.isMainFrame, note.origin, note.topOrigin, asksFolders(note)}; }
}  // namespace

void FrameNotes::expire(std::int64_t nowMs) {
  // A clock that went backwards (it should not) expires everything rather than keeping notes forever.
  std::erase_if(notes_,
                [nowMs](const Entry& entry) { return nowMs < entry.atMs || nowMs - entry.atMs > frameNoteLifetimeMs; });
}

void FrameNotes::add(FrameNote note, std::int64_t nowMs) {
  expire(nowMs);
  if (note.kind == FrameNoteKind::fileChooserDone) {
    std::erase_if(notes_, [&](const Entry& entry) {
      return entry.note.kind == FrameNoteKind::fileChooser && entry.note.text == note.text &&
             frameOf(entry.note) == frameOf(note);
    });
    return;
  }
  if (notes_.size() >= frameNotesMax) notes_.pop_front();
  notes_.push_back({std::move(note), nowMs});
}

std::optional<NotedFrame> FrameNotes::take(FrameNoteKind kind, const std::optional<std::string>& text,
                                           std::int64_t nowMs) {
  expire(nowMs);
  auto matches = [&](const Entry& entry) {
    if (entry.note.kind != kind) return false;
    // A message too long to cross proves nothing about any dialog.
    return !hasMessage(kind) || (text && entry.note.text && *entry.note.text == *text);
  };
  auto oldest = std::find_if(notes_.begin(), notes_.end(), matches);
  if (oldest == notes_.end()) return std::nullopt;
  const NotedFrame frame = frameOf(oldest->note);
  const bool agreed = std::all_of(std::next(oldest), notes_.end(),
                                  [&](const Entry& entry) { return !matches(entry) || frameOf(entry.note) == frame; });
  notes_.erase(oldest);
  if (!agreed) return std::nullopt;
  return frame;
}

}  // namespace qlm::linux_backend
