/*
 * Exercises the capture rules from the bottom up: first what counts as a room, then the decisions
 * for the main web view and the Doxy pane that build on it, and last the muting and restoring
 * around a lock. The tables share a few fixed origins, and most refused rows change one part of an
 * accepted one, so a failure points at the part that was ignored. The final test feeds each pass's
 * hold into the next, as a caller has to.
 */
#include "portal/capture/media_capture_policy.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {
constexpr std::string_view doxy = "doxy.example";
// Port 0 stands for the scheme's default port; an explicit 443 with https is expected to compare
// equal to it.
const MediaCaptureOrigin practice{"https", "portal.example.org", 0};
const MediaCaptureOrigin room{"https", "clinic.doxy.example", 0};
const MediaCaptureOrigin elsewhere{"https", "ads.example.net", 0};

// A capture request from `frame` inside a page of origin `top`.
struct DecisionRow {
  MediaCaptureRequest request;
  MediaCaptureOrigin top;
  MediaCaptureOrigin frame;
  MediaCaptureDecision result;
  const char* why;
};
}  // namespace

TEST(VideoVisitRoom, IsHttpsOnTheDefaultPortAtTheDomainOrBelowIt) {
  struct Row {
    MediaCaptureOrigin origin;
    bool room;
    const char* why;
  };
  // The look-alike hosts fail for different reasons: "evildoxy.example" has an "l" where the dot
  // belongs, ".doxy.example" is just one character longer than the domain, and
  // "doxy.example.evil.net" doesn't end with it.
  const Row rows[] = {
      {{"https", "doxy.example", 0}, true, "the domain itself"},
      {{"https", "clinic.doxy.example", 0}, true, "a subdomain"},
      {{"https", "a.b.doxy.example", 0}, true, "a deeper subdomain"},
      {{"HTTPS", "Clinic.DOXY.example", 443}, true, "upper case and explicit 443 fold to the room"},
      {{"https", "doxy.example", 8443}, false, "non-default port"},
      {{"https", "clinic.doxy.example", 444}, false, "non-default port on a subdomain"},
      {{"http", "doxy.example", 0}, false, "plain http"},
      {{"http", "doxy.example", 80}, false, "plain http on its default port"},
      {{"https", "evildoxy.example", 0}, false, "domain letters without a separating dot"},
      {{"https", ".doxy.example", 0}, false, "empty label before the dot"},
      {{"https", "doxy.example.evil.net", 0}, false, "domain as a prefix"},
      {{"https", "example", 0}, false, "a suffix of the domain"},
      {{"https", "", 0}, false, "no host"},
      {{"wss", "doxy.example", 0}, false, "another scheme"},
  };
  for (const auto& row : rows) EXPECT_EQ(isVideoVisitRoom(row.origin, doxy), row.room) << row.why;
}

TEST(VideoVisitRoom, DomainSettingIsComparedWithoutCaseAndNeverEmpty) {
  // The origin's host is folded when it is made, the domain argument inside the function, so
  // capitals on either side don't matter.
  EXPECT_TRUE(isVideoVisitRoom(room, "DOXY.Example"));
  // Without the guard for an unset domain, the empty host would equal the empty domain and count
  // as a room.
  EXPECT_FALSE(isVideoVisitRoom({"https", "", 0}, ""));
  EXPECT_FALSE(isVideoVisitRoom(room, ""));
}

TEST(MediaCaptureDecision, MainWebViewGrantsPracticePagesAndTheirDoxyRooms) {
  using enum MediaCaptureRequest;
  using enum MediaCaptureDecision;
  // The row with a room at both levels is denied here though the Doxy pane grants it: in the main
  // web view the top level must be the practice itself. The rows on port 8443 and over http show
  // that scheme and port count as much as the host.
  const DecisionRow rows[] = {
      {camera, practice, practice, grant, "the practice's own page"},
      {cameraAndMicrophone, practice, practice, grant, "both devices from the practice"},
      {microphone, practice, room, grant, "Doxy room frame inside a practice page"},
      {microphone, elsewhere, room, deny, "the same room inside a page of another origin"},
      {camera, practice, elsewhere, deny, "a frame of another origin inside a practice page"},
      {other, practice, practice, deny, "any other capture type, even from the practice"},
      {other, practice, room, deny, "other type from a room"},
      {camera, room, room, deny, "a room as the top level of the main web view"},
      {camera, {"https", "portal.example.org", 8443}, practice, deny, "practice host on another port at the top"},
      {camera, {"http", "portal.example.org", 0}, practice, deny, "practice host over http at the top"},
      {camera, practice, {"https", "clinic.doxy.example", 8443}, deny, "room host on a non-default port"},
      {camera, {"HTTPS", "PORTAL.example.org", 443}, practice, grant, "origins are compared folded"},
  };
  for (const auto& row : rows) {
    // The practice and the domain are the same for each row; only the request and the two origins
    // vary.
    EXPECT_EQ(mediaCaptureDecision(row.request, row.top, row.frame, practice, doxy), row.result) << row.why;
  }
}

TEST(MediaCaptureDecision, DoxyPaneGrantsOnlyRoomsInsideRooms) {
  using enum MediaCaptureRequest;
  using enum MediaCaptureDecision;
  // The bare domain is a room as well and a different origin from the clinic's, so these rows show
  // that the two levels need not match each other.
  const MediaCaptureOrigin otherRoom{"https", "doxy.example", 0};
  const DecisionRow rows[] = {
      {camera, room, room, grant, "room in a room"},
      {microphone, room, otherRoom, grant, "a frame of another room"},
      {cameraAndMicrophone, otherRoom, room, grant, "both devices"},
      {other, room, room, deny, "other capture type"},
      {camera, practice, room, deny, "top level is the practice"},
      {camera, room, elsewhere, deny, "frame elsewhere"},
      {camera, room, {"https", "doxy.example", 8443}, deny, "frame on a non-default port"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(doxyPaneMediaCaptureDecision(row.request, row.top, row.frame, doxy), row.result) << row.why;
  }
}

TEST(CaptureState, MadeFromTheEngineNumbers) {
  EXPECT_EQ(captureStateFromEngineValue(0), CaptureState::none);
  EXPECT_EQ(captureStateFromEngineValue(1), CaptureState::active);
  EXPECT_EQ(captureStateFromEngineValue(2), CaptureState::muted);
  // Numbers outside 1 and 2 read as no capture, negative ones included, so an unknown engine state
  // neither triggers a question nor gets held.
  EXPECT_EQ(captureStateFromEngineValue(3), CaptureState::none);
  EXPECT_EQ(captureStateFromEngineValue(-1), CaptureState::none);
}

TEST(CaptureHold, HoldsOnlyLiveDevicesAndRestoresOnlyStillMutedOnes) {
  using enum CaptureState;
  struct Row {
    CaptureState camera;
    CaptureState microphone;
    CaptureHold hold;
    const char* why;
  };
  // A device that is already muted stays out of the hold, because the app would otherwise switch
  // on at unlock what the user had switched off.
  const Row toHold[] = {
      {active, active, {true, true}, "both live"},
      {active, muted, {true, false}, "the user muted the microphone"},
      {none, active, {false, true}, "camera off"},
      {muted, none, {false, false}, "nothing live"},
  };
  for (const auto& row : toHold) EXPECT_EQ(captureToHold(row.camera, row.microphone), row.hold) << row.why;

  // With both devices held, each result below depends only on the state at the time of restoring.
  const CaptureHold both{true, true};
  const Row toRestore[] = {
      {muted, none, {true, false}, "microphone ended while locked: restore camera only"},
      {muted, muted, {true, true}, "both still muted"},
      {active, muted, {false, true}, "the page resumed the camera itself"},
      {none, none, {false, false}, "the page ended both"},
  };
  for (const auto& row : toRestore) EXPECT_EQ(captureToRestore(both, row.camera, row.microphone), row.hold) << row.why;
  // Both devices are muted here, so the hold alone keeps the camera off.
  EXPECT_EQ(captureToRestore({false, true}, muted, muted), (CaptureHold{false, true})) << "camera was never held";
  EXPECT_TRUE(CaptureHold::nothing().isEmpty());
  EXPECT_FALSE((CaptureHold{false, true}).isEmpty());
}

TEST(CaptureHold, CloseAsksWhileAnyDeviceIsPartOfACall) {
  using enum CaptureState;
  EXPECT_FALSE(closeAsksFirst(none, none));
  EXPECT_TRUE(closeAsksFirst(muted, none)) << "a muted device still means a visit";
  EXPECT_TRUE(closeAsksFirst(none, active));
  // Either lock is enough by itself to hold the devices; they are released only when both are
  // gone.
  EXPECT_TRUE(captureShouldBeHeld(true, false));
  EXPECT_TRUE(captureShouldBeHeld(false, true));
  EXPECT_FALSE(captureShouldBeHeld(false, false));
}

TEST(CaptureHold, StrongerCaptureMergesTwoWebViews) {
  using enum CaptureState;
  struct Row {
    CaptureState a;
    CaptureState b;
    CaptureState result;
  };
  // The first row puts the stronger state second, so a merge that simply returned its first
  // argument would fail.
  const Row rows[] = {
      {muted, active, active}, {active, none, active}, {none, muted, muted},
      {muted, none, muted},    {none, none, none},     {active, active, active},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(strongerCapture(row.a, row.b), row.result);
    // Each pair is also tried swapped, which spares the table its mirrored rows.
    EXPECT_EQ(strongerCapture(row.b, row.a), row.result) << "order does not matter";
  }
}

TEST(CaptureHold, ScreenLockMutesOnlyTheLiveCameraAndUnlockRestoresOnlyIt) {
  using enum CaptureState;
  // Camera live, microphone muted by the user; the screen locks.
  const auto locked = captureHoldPass(true, CaptureHold::nothing(), active, muted);
  // The three parts are mute, restore and the new hold. The microphone is missing from all of them
  // because it was muted before the lock.
  EXPECT_EQ(locked, (CaptureHoldPass{{true, false}, {}, {true, false}}));
  // A second pass while held: the camera is muted now and stays held.
  const auto again = captureHoldPass(true, locked.hold, muted, muted);
  // Nothing is muted again, yet the hold still names the camera: it comes from the previous hold,
  // not from the current state.
  EXPECT_EQ(again, (CaptureHoldPass{{}, {}, {true, false}}));
  // Unlock: only the camera comes back, and the hold empties.
  const auto unlocked = captureHoldPass(false, again.hold, muted, muted);
  // Both devices look the same at this point, muted, and only the carried hold tells which one the
  // app had muted.
  EXPECT_EQ(unlocked, (CaptureHoldPass{{}, {true, false}, {}}));
  // Not held and nothing held: nothing happens.
  EXPECT_EQ(captureHoldPass(false, CaptureHold::nothing(), active, active), CaptureHoldPass{});
}
