/*
 * Checks how a page's alerts, confirms, prompts, file choosers and print requests become sheets of
 * a simulated window, and what the page is told in the end. The sheet is the shared state: while
 * one is up, a further confirm or print is turned away. Locking ends the open sheet as cancelled,
 * so the page still gets an answer. Each call returns a handle whose value stays empty until that
 * answer arrives.
 */
#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

TEST(PageDialogs, AConfirmFromThePracticeIsAskedAsASheet) {
  Shell shell;
  auto answer = shell.main().runConfirm("Leave this page?", frame(true));
  auto sheet = shell.mainWindow().sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->alert.messageText, "Leave this page?");
  EXPECT_EQ(sheet->alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // Tests that there is no answer yet, not that the answer is false: the optional stays empty
  // while the sheet is up.
  EXPECT_FALSE(*answer);
  // Buttons are pressed by their position in the list above, so 0 is OK and 1 is Cancel.
  sheet->pressButton(0);
  EXPECT_EQ(*answer, std::optional<bool>(true));
  EXPECT_FALSE(shell.app->pageDialog);
}

TEST(PageDialogs, AConfirmWhileASheetIsUpReturnsFalseWithoutShowingAnything) {
  Shell shell;
  // The download's destination panel is the sheet that stands in the way.
  shell.main().startDownload()->askDestination("statement.pdf");
  auto answer = shell.main().runConfirm("Sure?", frame(true));
  EXPECT_EQ(*answer, std::optional<bool>(false));
  EXPECT_EQ(shell.mainWindow().sheets.size(), 1u);
}

TEST(PageDialogs, LockingEndsAConfirmAsCancelled) {
  Shell shell;
  auto answer = shell.main().runConfirm("Sure?", frame(true));
  shell.lock();
  EXPECT_EQ(*answer, std::optional<bool>(false));
  // The list keeps sheets that have ended, so the closed one can still be looked up at index 0.
  EXPECT_EQ(shell.mainWindow().sheets[0]->endedWith, std::optional<long>(0));
}

struct PromptCase {
  const char* reason;
  FrameInfo from;
  bool shown;
};

TEST(PageDialogs, OnlyThePracticesFramesMayPrompt) {
  // The origin decides, not the kind of frame: a practice iframe may prompt, but the practice's
  // host over http may not, because the scheme is part of an origin.
  const std::vector<PromptCase> cases{
      {"practice main frame", frame(true), true},
      {"practice iframe", frame(false), true},
      {"iframe of another origin", frame(false, otherOrigin()), false},
      {"practice host over http", frame(true, {"http", "portal.quellmoor.localhost", 8443}), false},
  };
  for (const auto& row : cases) {
    Shell shell;
    auto answer = shell.main().runPrompt("Your name?", "Sam", row.from);
    EXPECT_EQ(shell.mainWindow().sheet() != nullptr, row.shown) << row.reason;
    if (!row.shown) {
      // The outer optional says that an answer came, the inner one that it holds no text. A plain
      // nullopt would make the outer one empty, which means still waiting.
      EXPECT_EQ(*answer, std::optional<std::optional<std::string>>(std::in_place, std::nullopt)) << row.reason;
    }
  }
}

TEST(PageDialogs, APromptAnswersTheFieldOnOkAndNothingOnCancel) {
  Shell shell;
  auto ok = shell.main().runPrompt("Your name?", "Sam", frame(true));
  auto sheet = shell.mainWindow().sheet();
  ASSERT_TRUE(sheet->alert.textField);
  EXPECT_EQ(sheet->alert.textField->text, "Sam");
  EXPECT_EQ(sheet->alert.textField->width, 260);
  // Quotes and a backslash are typed in to show that the text comes back unchanged.
  sheet->pressButton(0, "Sam \"Q\" \\ Lee");
  EXPECT_EQ(*ok, std::optional<std::optional<std::string>>("Sam \"Q\" \\ Lee"));
  auto cancel = shell.main().runPrompt("Your name?", std::nullopt, frame(true));
  shell.mainWindow().sheet()->pressButton(1);
  EXPECT_EQ(*cancel, std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
}

TEST(PageDialogs, AnAlertWhileLockedCompletesAtOnce) {
  Shell shell;
  shell.lock();
  auto done = shell.main().runAlert("Saved", frame(true));
  // For an alert, true only means that it is done. The page must not be left waiting for a sheet
  // that the lock keeps from showing.
  EXPECT_EQ(*done, std::optional<bool>(true));
  EXPECT_FALSE(shell.mainWindow().sheet());
}

TEST(FileChooser, ChosenFilesReachThePageAndLockingCancelsThePanel) {
  Shell shell;
  auto chosen = shell.main().runFileChooser({true, false}, frame(true));
  auto panel = shell.mainWindow().sheet();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->openParameters.allowsMultipleSelection);
  panel->chooseFiles({*Url::fileUrl("/home/client/a.pdf")});
  // Two layers again: the first is set once the page has its answer, the second holds the list
  // only if files were chosen. A cancelled panel sets the first and leaves the second empty, as
  // checked below.
  ASSERT_TRUE(*chosen);
  ASSERT_TRUE(**chosen);
  EXPECT_EQ((**chosen)->size(), 1u);

  auto cancelled = shell.main().runFileChooser({}, frame(true));
  shell.lock();
  ASSERT_TRUE(*cancelled);
  EXPECT_FALSE(**cancelled);
}

TEST(Printing, PrintPrintsTheKeyChildsPageAndNothingWhileLocked) {
  Shell shell;
  // Opening the child makes it the key window, so the first Print… must go to it and leave the
  // main page alone.
  auto child = shell.openChild();
  shell.sim.app.choose("File", "Print…");
  EXPECT_EQ(child->printedOn.size(), 1u);
  EXPECT_TRUE(shell.main().printedOn.empty());
  shell.mainWindow().makeKeyAndOrderFront();
  shell.sim.app.choose("File", "Print…");
  EXPECT_EQ(shell.main().printedOn.size(), 1u);
  shell.lock();
  shell.sim.app.choose("File", "Print…");
  EXPECT_EQ(shell.main().printedOn.size(), 1u);
}

TEST(Printing, APagesPrintCallRunsAfterItReturnsAndNotOverASheet) {
  Shell shell;
  shell.main().requestPrint();
  // The request only queues the printing; nothing happens until the queue runs, after the page's
  // call has returned.
  EXPECT_TRUE(shell.main().printedOn.empty());
  shell.sim.run();
  EXPECT_EQ(shell.main().printedOn.size(), 1u);
  // The alert is left open on purpose, so the second print request meets a sheet and the count
  // stays at 1.
  shell.main().runAlert("Hi", frame(true));
  shell.main().requestPrint();
  shell.sim.run();
  EXPECT_EQ(shell.main().printedOn.size(), 1u);
}

TEST(Printing, ThePrintDialogIsTheWindowsSheetUntilTheLockEndsIt) {
  Shell shell;
  shell.main().requestPrint();
  shell.sim.run();
  auto printing = shell.mainWindow().sheet();
  ASSERT_TRUE(printing) << "the print dialog is a sheet of its window";
  EXPECT_EQ(printing->kind, sim::SimSheet::Kind::print);
  auto answer = shell.main().runConfirm("Sure?", frame(true));
  EXPECT_EQ(*answer, std::optional<bool>(false)) << "no second modal on top of the print dialog";
  EXPECT_EQ(shell.mainWindow().sheets.size(), 1u);
  shell.lock();
  EXPECT_FALSE(printing->isShowing()) << "the lock ends the print dialog like every sheet";
  EXPECT_EQ(printing->endedWith, std::optional<long>(sheetCancelReturn));
}

}  // namespace
}  // namespace qlm::testing
