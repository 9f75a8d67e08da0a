#pragma once
// Whether closing or quitting during a video visit asks first, and the
// question's texts for each flavor.
#include "portal/capture/media_capture_policy.hpp"
#include "portal/core/app_flavor.hpp"
#include "portal/core/app_settings.hpp"

#include <string_view>

namespace qlm {

enum class CaptureLeave { proceed, ask, wait };

struct CaptureLeaveQuestion {
  std::string_view title;
  std::string_view detail;
  std::string_view confirm;
  std::string_view cancel;
  bool operator==(const CaptureLeaveQuestion&) const = default;
};

// A locked app leaves without asking; a sheet already up means wait.
CaptureLeave captureLeave(bool appLocked, bool sheetShowing, CaptureState camera, CaptureState microphone);

// Client texts for the client flavor (every field compared), console texts otherwise.
CaptureLeaveQuestion captureLeaveQuestion(MainWindowClose close, const AppFlavor& flavor);

}  // namespace qlm
