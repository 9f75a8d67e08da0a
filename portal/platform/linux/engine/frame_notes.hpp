#pragma once
// Pairs the engine's dialog, file chooser and camera/microphone requests,
// which name no frame, with the bridge extension's notes of the frame that
// was about to cause them. Only a note that nothing contradicts speaks for a
// request; everything else leaves the request without a known frame.
#include "portal/platform/linux/engine/bridge_receiver.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qlm::linux_backend {

// A request follows its note within milliseconds; a note that waits longer
// belongs to a call that asked nothing (a blocked dialog, a refused input).
inline constexpr std::int64_t frameNoteLifetimeMs = 2000;
inline constexpr std::size_t frameNotesMax = 16;

struct NotedFrame {
  bool isMainFrame = false;
  std::optional<SecurityOrigin> origin;
  std::optional<SecurityOrigin> topOrigin;
  // A file chooser's note: the input asks for a folder (a directory input).
  bool folders = false;

  bool operator==(const NotedFrame&) const = default;
};

class FrameNotes {
 public:
  // A fileChooserDone note is not kept: it ends the open fileChooser note of
  // the same frame and number, so that note can no longer prove a request
  // (the call it announced has run without opening one).
  void add(FrameNote note, std::int64_t nowMs);
  // The frame behind the engine's request of `kind` with the message `text`
  // (dialogs; none for the others). Takes the oldest live note of that kind
  // and text; the answer is that note's frame only when every other live note
  // of that kind and text names the same frame, so a second frame calling at
  // the same time can never borrow the first one's note. Each note answers
  // one request at most.
  std::optional<NotedFrame> take(FrameNoteKind kind, const std::optional<std::string>& text, std::int64_t nowMs);
  std::size_t size() const { return notes_.size(); }

 private:
  struct Entry {
    FrameNote note;
    std::int64_t atMs;
  };
  void expire(std::int64_t nowMs);
  std::deque<Entry> notes_;
};

}  // namespace qlm::linux_backend
