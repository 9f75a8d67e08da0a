/*
 * Answers who may capture and keeps the arithmetic of muting devices at a lock and restoring them
 * later. The grant rules compare origins and deny whatever they don't recognise. The hold rules
 * keep no state: the caller passes in the previous hold and stores the one that captureHoldPass
 * returns for the next pass.
 */
#include "portal/capture/media_capture_policy.hpp"

namespace qlm {

CaptureState captureStateFromEngineValue(long long raw) {
  if (raw == 1) return CaptureState::active;
  if (raw == 2) return CaptureState::muted;
  return CaptureState::none;
}

bool isVideoVisitRoom(const MediaCaptureOrigin& origin, std::string_view doxyDomain) {
  // An unset domain must not turn hostless origins into rooms.
  if (doxyDomain.empty() || origin.scheme != "https" || origin.port != 0) return false;
  // Only the domain is folded here; the host is compared as it stands, so it must already be
  // lowercase in the origin.
  const std::string domain = asciiLowercase(doxyDomain);
  const std::string_view host = origin.host;
  if (host == domain) return true;
  // For "clinic.doxy.example" and "doxy.example" the sizes are 19 and 12, so index 6 must be the
  // dot. The extra 1 demands a character before that dot, which rules out ".doxy.example".
  return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

MediaCaptureDecision mediaCaptureDecision(MediaCaptureRequest request, const MediaCaptureOrigin& topLevel,
                                          const MediaCaptureOrigin& frame, const MediaCaptureOrigin& practice,
                                          std::string_view doxyDomain) {
  if (request == MediaCaptureRequest::other) return MediaCaptureDecision::deny;
  // The top level is tested before the frame, so a practice page or a room embedded in a foreign
  // page gets nothing.
  if (topLevel != practice) return MediaCaptureDecision::deny;
  if (frame == practice) return MediaCaptureDecision::grant;
  if (isVideoVisitRoom(frame, doxyDomain)) return MediaCaptureDecision::grant;
  return MediaCaptureDecision::deny;
}

MediaCaptureDecision doxyPaneMediaCaptureDecision(MediaCaptureRequest request, const MediaCaptureOrigin& topLevel,
                                                  const MediaCaptureOrigin& frame, std::string_view doxyDomain) {
  const bool grant = request != MediaCaptureRequest::other && isVideoVisitRoom(topLevel, doxyDomain) &&
                     isVideoVisitRoom(frame, doxyDomain);
  return grant ? MediaCaptureDecision::grant : MediaCaptureDecision::deny;
}

bool captureShouldBeHeld(bool appLocked, bool screenLocked) { return appLocked || screenLocked; }

CaptureHold captureToHold(CaptureState camera, CaptureState microphone) {
  return {camera == CaptureState::active, microphone == CaptureState::active};
}

CaptureHold captureToRestore(const CaptureHold& hold, CaptureState camera, CaptureState microphone) {
  return {hold.camera && camera == CaptureState::muted, hold.microphone && microphone == CaptureState::muted};
}

bool closeAsksFirst(CaptureState camera, CaptureState microphone) {
  return camera != CaptureState::none || microphone != CaptureState::none;
}

CaptureState strongerCapture(CaptureState a, CaptureState b) {
  if (a == CaptureState::active || b == CaptureState::active) return CaptureState::active;
  if (a == CaptureState::muted || b == CaptureState::muted) return CaptureState::muted;
  return CaptureState::none;
}

CaptureHoldPass captureHoldPass(bool held, const CaptureHold& hold, CaptureState camera, CaptureState microphone) {
  if (held) {
    // Only active devices are muted now, but the new hold is the union with the old one. Without
    // the union a second pass would see the device as muted, drop it from the hold and never
    // restore it.
    const CaptureHold mute = captureToHold(camera, microphone);
    // A device muted at an earlier pass stays held.
    return {mute, CaptureHold::nothing(), {hold.camera || mute.camera, hold.microphone || mute.microphone}};
  }
  if (hold.isEmpty()) return {};
  // The hold is emptied even for a device that isn't restored, so one that ended during the lock
  // isn't turned on by a later pass.
  return {CaptureHold::nothing(), captureToRestore(hold, camera, microphone), CaptureHold::nothing()};
}

}  // namespace qlm
