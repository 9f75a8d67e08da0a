#pragma once
// Small conversions shared by the web view's files: the engine's strings,
// origins and clock as the contracts want them.
#include "portal/core/url.hpp"
#include "portal/platform/linux/engine/bridge_receiver.hpp"
#include "portal/platform/web_types.hpp"

#include <glib.h>

#include <cstdint>
#include <optional>

namespace qlm::gtk {

// A frame the extension could not name counts as no origin at all.
inline SecurityOrigin originOf(const std::optional<SecurityOrigin>& origin) {
  return origin.value_or(SecurityOrigin{});
}

// Milliseconds of the monotonic clock: notes and requests are paired on it.
inline std::int64_t nowMs() { return g_get_monotonic_time() / 1000; }

inline std::optional<Url> parsedUri(const char* uri) {
  if (uri == nullptr || uri[0] == '\0') return std::nullopt;
  return Url::parse(uri);
}

}  // namespace qlm::gtk
