#pragma once
// What the UI process and the bridge's web-process extension say to each
// other. Both sides include this; the formats are GVariant type strings.
#include <cstddef>

namespace qlm::linux_backend::wire {

// Extension initialisation data: the channels, each (name, replies).
inline constexpr const char* channelsFormat = "a(sb)";

// Page → app: (channel, bodyIsText, body, isMainFrame, securityOrigin, expectsReply).
// body is the text's exact UTF-8 bytes, U+0000 included (no terminating NUL);
// securityOrigin is the frame's serialized origin ("null" when opaque).
inline constexpr const char* postName = "qlm-bridge-post";
inline constexpr const char* postFormat = "(sbaybsb)";

// App → page, the reply to a post: (isResult, text): JSON text of the
// result object, or the error message.
inline constexpr const char* replyName = "qlm-bridge-reply";
inline constexpr const char* replyFormat = "(bs)";

// Page → app, just before window.open runs: (isMainFrame, securityOrigin, url).
inline constexpr const char* openName = "qlm-bridge-open";
inline constexpr const char* openFormat = "(bss)";

// Page → app, just before a call that makes the engine ask the app
// something (a dialog, the file chooser, the camera or microphone):
// (kind, isMainFrame, securityOrigin, topOrigin, hasText, text). topOrigin is
// the page's main frame's origin; text is the dialog's message, when the kind
// has one and it fits in bodyMaxBytes. The file chooser's notes come in
// pairs around the call that may open it: "file" and then "file-done", both
// with the call's number as their text.
inline constexpr const char* noteName = "qlm-bridge-note";
inline constexpr const char* noteFormat = "(sbssbs)";
inline constexpr const char* noteAlert = "alert";
inline constexpr const char* noteConfirm = "confirm";
inline constexpr const char* notePrompt = "prompt";
inline constexpr const char* noteFileChooser = "file";
inline constexpr const char* noteFileChooserDone = "file-done";
inline constexpr const char* noteMediaCapture = "media";
// A click on a link (text: the link's absolute address), with or without a
// download attribute; sent from the extension's own world.
inline constexpr const char* noteLink = "link";
inline constexpr const char* noteLinkDownload = "link-download";

// A body longer than this crosses as "not text": no channel accepts
// anything near it, and it keeps a page from pushing megabytes through IPC.
inline constexpr std::size_t bodyMaxBytes = 64 * 1024;

// The error text a page sees when nobody answered its message.
inline constexpr const char* refusedError = "refused";

}  // namespace qlm::linux_backend::wire
