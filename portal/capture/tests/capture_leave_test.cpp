#include "portal/capture/capture_leave.hpp"

#include <gtest/gtest.h>

using namespace qlm;

TEST(CaptureLeave, FollowsTheRuleInOrder) {
  using enum CaptureState;
  using enum CaptureLeave;
  struct Row { bool locked; bool sheet; CaptureState camera; CaptureState microphone; CaptureLeave result; const char* why; };
  const Row rows[] = {
      {true, false, active, active, proceed, "a locked app leaves without asking"},
      {true, true, active, none, proceed, "locked wins over a sheet"},
      {false, false, none, none, proceed, "no capture"},
      {false, true, none, none, proceed, "no capture, sheet up"},
      {false, true, active, none, wait, "a page alert sheet is showing"},
      {false, true, none, muted, wait, "a muted device waits for the sheet too"},
      {false, false, active, none, ask, "camera live"},
      {false, false, none, muted, ask, "microphone muted but still in a call"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(captureLeave(row.locked, row.sheet, row.camera, row.microphone), row.result) << row.why;
  }
}

TEST(CaptureLeaveQuestion, TextsDependOnTheFlavorAndTheCloseKind) {
  const auto clientHide = captureLeaveQuestion(MainWindowClose::hideApp, AppFlavor::client());
  EXPECT_EQ(clientHide.title, "Your camera or microphone is on");
  EXPECT_EQ(clientHide.detail,
            "A video visit is running. Closing the window hides the app and keeps it running, with your camera and "
            "microphone on. To leave the visit, end it in the portal first.");
  EXPECT_EQ(clientHide.confirm, "Hide and keep it running");
  EXPECT_EQ(clientHide.cancel, "Cancel");

  const auto clientQuit = captureLeaveQuestion(MainWindowClose::quit, AppFlavor::client());
  EXPECT_EQ(clientQuit.title, "Your camera or microphone is on");
  EXPECT_EQ(clientQuit.detail, "A video visit is running. Quitting the app leaves the visit.");
  EXPECT_EQ(clientQuit.confirm, "Quit and leave the visit");
  EXPECT_EQ(clientQuit.cancel, "Cancel");

  const auto consoleHide = captureLeaveQuestion(MainWindowClose::hideApp, AppFlavor::admin());
  EXPECT_EQ(consoleHide.title, "Your camera or microphone is on in the console");
  EXPECT_EQ(consoleHide.detail,
            "A Doxy video or dictation is running. Closing the window hides the app and keeps it running, with your "
            "camera and microphone on. To leave a call, close the video in the console first.");
  EXPECT_EQ(consoleHide.confirm, "Hide and keep it running");
  EXPECT_EQ(consoleHide.cancel, "Cancel");

  const auto consoleQuit = captureLeaveQuestion(MainWindowClose::quit, AppFlavor::admin());
  EXPECT_EQ(consoleQuit.title, "Your camera or microphone is on in the console");
  EXPECT_EQ(consoleQuit.detail,
            "A Doxy video or dictation is running. Quitting ends it, and you leave the call on your side.");
  EXPECT_EQ(consoleQuit.confirm, "Quit and end it");
  EXPECT_EQ(consoleQuit.cancel, "Cancel");
}

TEST(CaptureLeaveQuestion, AFlavorThatDiffersFromTheClientInAnyFieldGetsTheConsoleTexts) {
  AppFlavor almostClient = AppFlavor::client();
  almostClient.holdsCaptureAtLock = true;
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::quit, almostClient),
            captureLeaveQuestion(MainWindowClose::quit, AppFlavor::admin()));
  AppFlavor renamed = AppFlavor::client();
  renamed.name = "Other";
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::hideApp, renamed).confirm, "Hide and keep it running");
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::hideApp, renamed).title,
            "Your camera or microphone is on in the console");
}
