/*
 * Sends a table of capture requests through a simulated main page and compares each decision with
 * the expected one. Every row varies the top-level origin, the asking frame, the kind of capture
 * or the configured Doxy domain. A grant needs both a practice page at the top and a frame that is
 * the practice's own or a room under that domain.
 */
#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

TEST(CapturePermission, OnlyPracticePagesAndTheirDoxyRoomsGetTheCameraAndMicrophone) {
  struct Row {
    SecurityOrigin topLevel;
    FrameInfo from;
    MediaCaptureRequest type;
    std::string doxyDomain;
    MediaCaptureDecision expected;
    const char* reason;
  };
  const SecurityOrigin room{"https", "room.doxy.example", 0};
  const Row rows[] = {
      {practiceOrigin(), frame(true), MediaCaptureRequest::cameraAndMicrophone, "doxy.example",
       MediaCaptureDecision::grant, "the practice's own page"},
      {practiceOrigin(), frame(false, room), MediaCaptureRequest::microphone, "doxy.example",
       MediaCaptureDecision::grant, "a Doxy room inside a practice page"},
      {practiceOrigin(), frame(false, room), MediaCaptureRequest::camera, "", MediaCaptureDecision::deny,
       "without the build's Doxy domain no frame is a room"},
      {practiceOrigin(), frame(false, otherOrigin()), MediaCaptureRequest::camera, "doxy.example",
       MediaCaptureDecision::deny, "a frame of another site inside a practice page"},
      {otherOrigin(), frame(false, room), MediaCaptureRequest::camera, "doxy.example", MediaCaptureDecision::deny,
       "a room inside another site's page"},
      {practiceOrigin(), frame(true), MediaCaptureRequest::other, "doxy.example", MediaCaptureDecision::deny,
       "screen sharing and the like, even for the practice"},
      {practiceOrigin(), FrameInfo{false, SecurityOrigin{}}, MediaCaptureRequest::camera, "doxy.example",
       MediaCaptureDecision::deny, "a frame nobody could name"},
  };
  for (const Row& row : rows) {
    // Each row gets its own shell because the Doxy domain is set on the app and would otherwise
    // carry over into the next row.
    Shell shell;
    shell.app->setDoxyDomain(row.doxyDomain);
    auto answer = shell.main().requestMediaCapture(row.topLevel, row.from, row.type);
    // The optional is empty until a decision is made, so this also requires the answer at once,
    // without running the queue.
    EXPECT_EQ(*answer, std::optional<MediaCaptureDecision>(row.expected)) << row.reason;
  }
}

}  // namespace
}  // namespace qlm::testing
