#pragma once
// Pairs the engine's new-window request, which names no opener, with the
// bridge extension's note of the `window.open` call that caused it.
#include "portal/core/url.hpp"
#include "portal/platform/linux/engine/bridge_receiver.hpp"

#include <cstdint>
#include <deque>
#include <optional>

namespace qlm::linux_backend {

inline constexpr std::size_t openerNotesMax = 8;

class OpenerNotes {
 public:
  void add(OpenNote note, std::int64_t nowMs);
  // The note of the call that asked for `requested`, in a view that shows
  // `current`. A note matches when its address is the requested one:
  // absolute; relative and resolved against `current`, which is the calling
  // document only for the main frame; or empty for about:blank. The match and
  // every older note are used up: the engine asks right after the call, so an
  // older note is of a call that opened nothing. Notes older than the frame
  // notes' lifetime count for nothing.
  std::optional<OpenNote> take(const std::optional<Url>& requested, const std::optional<Url>& current,
                               std::int64_t nowMs);
  std::size_t size() const { return notes_.size(); }

 private:
  struct Entry {
    OpenNote note;
    std::int64_t atMs;
  };
  std::deque<Entry> notes_;
};

}  // namespace qlm::linux_backend
