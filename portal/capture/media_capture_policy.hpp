#pragma once
// Who may use the camera and microphone, and the small records the capture
// logic shares. Every camera or microphone request is answered by these rules.
#include "portal/core/capture_types.hpp"
#include "portal/core/media_capture_origin.hpp"

#include <string_view>

namespace qlm {

// The engines' capture-state numbers (1 active, 2 muted); anything else is none.
CaptureState captureStateFromEngineValue(long long raw);

// Devices that the app muted itself and must turn back on.
struct CaptureHold {
  bool camera = false;
  bool microphone = false;

  static constexpr CaptureHold nothing() { return {}; }
  bool isEmpty() const { return !camera && !microphone; }
  bool operator==(const CaptureHold&) const = default;
};

// `doxyDomain` is the build's Doxy domain: a room is https on the default
// port at that domain or below it ("." + domain), never a look-alike suffix.
bool isVideoVisitRoom(const MediaCaptureOrigin& origin, std::string_view doxyDomain);

// Main web view: only practice pages, and Doxy rooms inside them.
MediaCaptureDecision mediaCaptureDecision(MediaCaptureRequest request, const MediaCaptureOrigin& topLevel,
                                          const MediaCaptureOrigin& frame, const MediaCaptureOrigin& practice,
                                          std::string_view doxyDomain);
// Doxy pane: a room inside a room.
MediaCaptureDecision doxyPaneMediaCaptureDecision(MediaCaptureRequest request, const MediaCaptureOrigin& topLevel,
                                                  const MediaCaptureOrigin& frame, std::string_view doxyDomain);

bool captureShouldBeHeld(bool appLocked, bool screenLocked);
// Only live devices are held: one the page muted itself is not ours to restore.
CaptureHold captureToHold(CaptureState camera, CaptureState microphone);
// Only held devices that are still muted: the page may have ended or resumed them.
CaptureHold captureToRestore(const CaptureHold& hold, CaptureState camera, CaptureState microphone);
// A muted device still means a running visit.
bool closeAsksFirst(CaptureState camera, CaptureState microphone);
CaptureState strongerCapture(CaptureState a, CaptureState b);

// One pass of holding for one web view: what to mute, what to turn back on,
// and the hold afterwards.
struct CaptureHoldPass {
  CaptureHold mute;
  CaptureHold restore;
  CaptureHold hold;
  bool operator==(const CaptureHoldPass&) const = default;
};

CaptureHoldPass captureHoldPass(bool held, const CaptureHold& hold, CaptureState camera, CaptureState microphone);

}  // namespace qlm
