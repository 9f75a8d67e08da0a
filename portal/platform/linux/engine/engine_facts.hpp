#pragma once
// Decisions the Linux web backend makes around the engine's gaps, kept free
// of platform headers so they are tested on their own.
#include "portal/platform/web_types.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlm::gtk {

// The engine's navigation actions do not say which frame they are for.
enum class UnknownFrameRoute {
  // Decided with the main frame's rules at once.
  asMainFrame,
  // Decided with the subframe rules; when its response turns out to be the
  // main frame's document, the main frame's rules decide again then.
  asSubframe,
};

struct UnknownFrameFacts {
  bool clicked = false;  // link activated
  bool userGesture = false;
  bool appLoad = false;        // the app itself asked this view to load the address
  bool showsDocument = false;  // the view shows a document already (not the first load, not an empty window)
};

UnknownFrameRoute unknownFrameRoute(const UnknownFrameFacts& facts);

// An engine error in the numbering the core reads: cancels as
// "NSURLErrorDomain" -999, a load the app gave up on as -1001, the engine's
// own stop codes as "WebKitErrorDomain"; anything else keeps its GLib domain.
LoadError loadErrorFromEngine(std::string_view domain, long code, bool timedOut);
inline constexpr long urlErrorTimedOut = -1001;

// The script dialogs' and file chooser's frame: the engine names none, so it
// counts as an iframe of an unknown origin, which matches no origin.
FrameInfo unknownRequestingFrame();

}  // namespace qlm::gtk
