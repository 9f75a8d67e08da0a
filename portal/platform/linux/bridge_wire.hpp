#pragma once
// What the UI process and the bridge's web-process extension say to each
// other. Both sides include this; the formats are GVariant type strings.
#include <cstddef>

namespace qlm::linux_backend::wire {

// Extension initialisation data: the channels, each (name, replies).
inline constexpr const char* channelsFormat = "a(sb)";

// Page → app: (channel, bodyIsText, body, isMainFrame, securityOrigin, expectsReply).
// securityOrigin is the frame's serialized origin ("null" when opaque).
inline constexpr const char* postName = "qlm-bridge-post";
inline constexpr const char* postFormat = "(sbsbsb)";

// App → page, the reply to a post: (isResult, text): JSON text of the
// result object, or the error message.
inline constexpr const char* replyName = "qlm-bridge-reply";
inline constexpr const char* replyFormat = "(bs)";

// Page → app, just before window.open runs: (isMainFrame, securityOrigin, url).
inline constexpr const char* openName = "qlm-bridge-open";
inline constexpr const char* openFormat = "(bss)";

// A body longer than this crosses as "not text": no channel accepts
// anything near it, and it keeps a page from pushing megabytes through IPC.
inline constexpr std::size_t bodyMaxBytes = 64 * 1024;

// The error text a page sees when nobody answered its message.
inline constexpr const char* refusedError = "refused";

}  // namespace qlm::linux_backend::wire
