/*
 * Follows a download from the question of where to save it to its end, on a simulated shell. A
 * test starts a download from the page, asks for a destination, answers the Save panel, then
 * finishes or fails the download and looks at the log, the trash and the sheets. An answer has two
 * layers: the outer optional says whether the app has answered yet, the inner one holds the chosen
 * file, or nothing when the download is declined.
 */
#include "portal/app/tests/shell_fixture.hpp"

namespace qlm::testing {
namespace {

// -999 is the URL loading system's code for a cancelled request, which is how a declined download
// ends.
const char* const endedCancelled = "[qlm] download ended without a file (NSURLErrorDomain -999)";

class Downloads : public ::testing::Test {
 protected:
  std::shared_ptr<sim::SimDownload> start() { return shell.main().startDownload(); }
  std::shared_ptr<sim::SimSheet> savePanel() { return shell.mainWindow().sheet(); }
  int alertsShown() const {
    int count = 0;
    // Save panels land in the same list as alerts, so the kind decides what counts. The cast is
    // needed because shell is const inside this const method.
    for (const auto& sheet : const_cast<Shell&>(shell).mainWindow().sheets) {
      if (sheet->kind == sim::SimSheet::Kind::alert) ++count;
    }
    return count;
  }
  Shell shell;
  Url destination = *Url::fileUrl("/home/client/Downloads/statement.pdf");
};

TEST_F(Downloads, TheSavePanelOffersTheCleanedName) {
  auto download = start();
  auto answer = download->askDestination("a/b:c.pdf");
  auto panel = savePanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->kind, sim::SimSheet::Kind::savePanel);
  // The slash and the colon each become a hyphen; a slash left in would read as a folder.
  EXPECT_EQ(panel->savePanel.nameField, "a-b-c.pdf");
  EXPECT_FALSE(*answer) << "answered when the sheet ends";
  panel->chooseSaveDestination(destination);
  EXPECT_EQ(*answer, std::optional<std::optional<Url>>(destination));
  download->finish();
  EXPECT_TRUE(shell.sim.log.contains("[qlm] download saved"));
}

TEST_F(Downloads, ADownloadWhileLockedIsDeclinedWithALogLineOnly) {
  shell.lock();
  auto download = start();
  auto answer = download->askDestination("statement.pdf");
  // Answered at once with no file: while locked, the app declines without putting up a panel.
  ASSERT_TRUE(*answer);
  EXPECT_FALSE(**answer);
  EXPECT_FALSE(savePanel());
  download->fail({"NSURLErrorDomain", -999});
  EXPECT_EQ(shell.sim.log.lines.back(), endedCancelled);
  EXPECT_EQ(alertsShown(), 0);
}

TEST_F(Downloads, ReplacingAnExistingFileMovesItToTheTrashFirst) {
  // The same path the fixture's destination names, so choosing it means replacing a file.
  shell.sim.files.files["/home/client/Downloads/statement.pdf"] = FileKind::regularFile;
  auto download = start();
  auto answer = download->askDestination("statement.pdf");
  savePanel()->chooseSaveDestination(destination);
  EXPECT_EQ(*answer, std::optional<std::optional<Url>>(destination));
  EXPECT_EQ(shell.sim.files.trashed, std::vector<std::string>{"/home/client/Downloads/statement.pdf"});
}

TEST_F(Downloads, ChoosingAFolderOrAFailedTrashGivesTheAlertAndNoFile) {
  for (bool folder : {true, false}) {
    Shell local;
    local.sim.files.files["/home/client/Downloads/statement.pdf"] = folder ? FileKind::other : FileKind::regularFile;
    // Two ways to fail: in the first pass the path is not a regular file, in the second it is one
    // but moving it to the trash fails. Each pass has its own shell, so no sheet or file carries
    // over.
    local.sim.files.moveFails = !folder;
    auto download = local.main().startDownload();
    auto answer = download->askDestination("statement.pdf");
    local.mainWindow().sheet()->chooseSaveDestination(destination);
    ASSERT_TRUE(*answer);
    EXPECT_FALSE(**answer) << folder;
    EXPECT_FALSE(local.mainWindow().sheet()) << "the alert follows on the main queue";
    local.sim.run();
    auto alert = local.mainWindow().sheet();
    ASSERT_TRUE(alert) << folder;
    EXPECT_EQ(alert->alert.messageText, "The file couldn't be saved.");
    EXPECT_EQ(alert->alert.informativeText,
              "Try Download again. If it happens again, choose another folder in the Save dialog.");
    EXPECT_EQ(alert->alert.buttons, std::vector<std::string>{"OK"});
    // The engine then reports the declined download's end: silence.
    alert->pressButton(0);
    download->fail({"NSURLErrorDomain", -999});
    EXPECT_FALSE(local.mainWindow().sheet());
  }
}

TEST_F(Downloads, CancellingTheSavePanelGivesOnlyTheLogLine) {
  auto download = start();
  auto answer = download->askDestination("statement.pdf");
  savePanel()->chooseSaveDestination(std::nullopt);
  EXPECT_FALSE(**answer);
  download->fail({"NSURLErrorDomain", -999});
  // Runs queued work before counting, since an alert that arrives late would otherwise be missed.
  shell.sim.run();
  EXPECT_EQ(alertsShown(), 0);
  EXPECT_EQ(shell.sim.log.lines.back(), endedCancelled);
}

TEST_F(Downloads, ANetworkFailureHalfwayShowsTheAlertOnce) {
  auto download = start();
  download->askDestination("statement.pdf");
  savePanel()->chooseSaveDestination(destination);
  // -1005 is a lost connection, a real failure, so unlike -999 it earns an alert.
  download->fail({"NSURLErrorDomain", -1005});
  shell.sim.run();
  EXPECT_EQ(alertsShown(), 1);
  EXPECT_TRUE(shell.sim.log.contains("[qlm] download ended without a file (NSURLErrorDomain -1005)"));
}

TEST_F(Downloads, ASecondDownloadWhileTheSavePanelIsUpIsDeclined) {
  start()->askDestination("one.pdf");
  auto second = start()->askDestination("two.pdf");
  ASSERT_TRUE(*second);
  EXPECT_FALSE(**second);
}

TEST_F(Downloads, LockingCancelsTheSavePanel) {
  auto answer = start()->askDestination("statement.pdf");
  shell.lock();
  // Taking the panel down must also settle the open answer, or the download would be left waiting
  // on it.
  ASSERT_TRUE(*answer);
  EXPECT_FALSE(**answer);
  EXPECT_FALSE(savePanel());
}

TEST_F(Downloads, DeclinedDownloadsAreHeldWeakly) {
  shell.lock();
  {
    auto download = start();
    download->askDestination("statement.pdf");
    EXPECT_EQ(shell.app->declinedDownloads.size(), 1u);
  }
  // The block's end drops the test's reference. The entry stays in the list but has expired, so
  // the list does not keep a declined download alive.
  EXPECT_TRUE(shell.app->declinedDownloads.front().expired());
}

TEST_F(Downloads, AChildWindowsDownloadAsksAndFailsOnThatWindow) {
  auto child = shell.openChild();
  auto& childWindow = shell.windowOf(child);
  struct Case {
    bool cancelled;
    int childAlerts;
    const char* why;
  };
  const Case cases[] = {
      {false, 1, "a failed download says so on the window it started in"},
      {true, 0, "a cancelled one says nothing"},
  };
  for (const auto& row : cases) {
    // Both rows use one child window, so sheets of the earlier row would be counted again without
    // this.
    childWindow.sheets.clear();
    auto download = child->startDownload();
    auto answer = download->askDestination("statement.pdf");
    auto panel = childWindow.sheet();
    ASSERT_TRUE(panel) << row.why << ": the Save panel is a sheet of the child's window";
    EXPECT_EQ(panel->kind, sim::SimSheet::Kind::savePanel) << row.why;
    EXPECT_FALSE(savePanel()) << row.why << ": nothing on the main window";
    panel->chooseSaveDestination(destination);
    download->fail(row.cancelled ? LoadError{"NSURLErrorDomain", -999} : LoadError{"NSURLErrorDomain", -1005});
    int alerts = 0;
    for (const auto& sheet : childWindow.sheets) alerts += sheet->kind == sim::SimSheet::Kind::alert ? 1 : 0;
    EXPECT_EQ(alerts, row.childAlerts) << row.why;
    EXPECT_EQ(alertsShown(), 0) << row.why << ": the main window shows no alert";
  }
}

}  // namespace
}  // namespace qlm::testing
