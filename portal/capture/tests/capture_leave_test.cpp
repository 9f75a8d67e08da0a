/*
 * Walks captureLeave through its rules in order and checks the question for both flavors and both
 * kinds of close. The rows set conditions against each other, so they show which one wins as well
 * as what each does alone. The last test changes single fields of the client flavor to show that
 * the texts depend on the whole record.
 */
#include "portal/capture/capture_leave.hpp"

#include <gtest/gtest.h>

using namespace qlm;

TEST(CaptureLeave, FollowsTheRuleInOrder) {
  using enum CaptureState;
  using enum CaptureLeave;
  struct Row {
    bool locked;
    bool sheet;
    CaptureState camera;
    CaptureState microphone;
    CaptureLeave result;
    const char* why;
  };
  // The second row has a lock, a sheet and a live camera at once and still proceeds, so the lock
  // must be tested first. The fourth has a sheet but no capture and proceeds too, so capture must
  // be tested before the sheet.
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
  struct Row {
    MainWindowClose close;
    // A reference is enough, because client() and admin() return function-local statics that
    // outlive the table.
    const AppFlavor& flavor;
    const char* title;
    const char* detail;
    const char* confirm;
    const char* why;
  };
  const Row rows[] = {
      {MainWindowClose::hideApp, AppFlavor::client(), "Your camera or microphone is on",
       "A video visit is running. Closing the window hides the app and keeps it running, with your camera and "
       "microphone on. To leave the visit, end it in the portal first.",
       "Hide and keep it running", "client, closing hides"},
      {MainWindowClose::quit, AppFlavor::client(), "Your camera or microphone is on",
       "A video visit is running. Quitting the app leaves the visit.", "Quit and leave the visit", "client, quitting"},
      {MainWindowClose::hideApp, AppFlavor::admin(), "Your camera or microphone is on in the console",
       "A Doxy video or dictation is running. Closing the window hides the app and keeps it running, with your "
       "camera and microphone on. To leave a call, close the video in the console first.",
       "Hide and keep it running", "console, closing hides"},
      {MainWindowClose::quit, AppFlavor::admin(), "Your camera or microphone is on in the console",
       "A Doxy video or dictation is running. Quitting ends it, and you leave the call on your side.",
       "Quit and end it", "console, quitting"},
  };
  for (const auto& row : rows) {
    const auto question = captureLeaveQuestion(row.close, row.flavor);
    // The fields are compared one by one, so a failure names the text that differs; comparing a
    // view with a C string compares the characters.
    EXPECT_EQ(question.title, row.title) << row.why;
    EXPECT_EQ(question.detail, row.detail) << row.why;
    EXPECT_EQ(question.confirm, row.confirm) << row.why;
    EXPECT_EQ(question.cancel, "Cancel") << row.why;
  }
}

TEST(CaptureLeaveQuestion, AFlavorThatDiffersFromTheClientInAnyFieldGetsTheConsoleTexts) {
  AppFlavor almostClient = AppFlavor::client();
  // The client flavor has false here, so this one assignment makes the copy unequal to it while id
  // and name still match.
  almostClient.holdsCaptureAtLock = true;
  // Comparing two whole questions avoids repeating the console's texts, which the table above
  // already spells out.
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::quit, almostClient),
            captureLeaveQuestion(MainWindowClose::quit, AppFlavor::admin()));
  AppFlavor renamed = AppFlavor::client();
  renamed.name = "Other";
  // The confirm text for hiding is shared by both flavors, so it can't tell them apart; the title
  // checked next does.
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::hideApp, renamed).confirm, "Hide and keep it running");
  EXPECT_EQ(captureLeaveQuestion(MainWindowClose::hideApp, renamed).title,
            "Your camera or microphone is on in the console");
}
