/*
 * Decides whether leaving the main window during capture goes ahead, waits or asks, and picks the
 * wording of the question. captureLeave comes first, and captureLeaveQuestion supplies the texts
 * when its answer is ask. Both are pure functions of their arguments.
 */
#include "portal/capture/capture_leave.hpp"

namespace qlm {
namespace {

// The texts are views of string literals, which live as long as the program, so a returned
// question can be kept without copying its characters.
constexpr std::string_view cancelTitle = "Cancel";
constexpr std::string_view keepRunningTitle = "Hide and keep it running";

constexpr CaptureLeaveQuestion clientHide{
    "Your camera or microphone is on",
    "A video visit is running. Closing the window hides the app and keeps it running, with your camera and "
    "microphone on. To leave the visit, end it in the portal first.",
    keepRunningTitle, cancelTitle};

constexpr CaptureLeaveQuestion clientQuit{"Your camera or microphone is on",
                                          "A video visit is running. Quitting the app leaves the visit.",
                                          "Quit and leave the visit", cancelTitle};

constexpr CaptureLeaveQuestion consoleHide{
    "Your camera or microphone is on in the console",
    "A Doxy video or dictation is running. Closing the window hides the app and keeps it running, with your "
    "camera and microphone on. To leave a call, close the video in the console first.",
    keepRunningTitle, cancelTitle};

constexpr CaptureLeaveQuestion consoleQuit{
    "Your camera or microphone is on in the console",
    "A Doxy video or dictation is running. Quitting ends it, and you leave the call on your side.", "Quit and end it",
    cancelTitle};

}  // namespace

CaptureLeave captureLeave(bool appLocked, bool sheetShowing, CaptureState camera, CaptureState microphone) {
  if (appLocked) return CaptureLeave::proceed;
  // Tested before the sheet, so a sheet that is up while nothing is captured doesn't hold back the
  // close.
  if (!closeAsksFirst(camera, microphone)) return CaptureLeave::proceed;
  if (sheetShowing) return CaptureLeave::wait;
  return CaptureLeave::ask;
}

CaptureLeaveQuestion captureLeaveQuestion(MainWindowClose close, const AppFlavor& flavor) {
  const bool quits = close == MainWindowClose::quit;
  // The comparison covers the whole flavor, so a client copy with one changed field gets the
  // console texts.
  if (flavor == AppFlavor::client()) return quits ? clientQuit : clientHide;
  return quits ? consoleQuit : consoleHide;
}

}  // namespace qlm
