#include "portal/platform/linux/files/bundle_resources.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace qlm::linux_backend;

TEST(BundleContents, OnlyAProgramInContentsMacOSOfAnAppFolderIsInABundle) {
  struct Row {
    const char* executable;
    std::optional<fs::path> contents;
    const char* why;
  };
  // Judged by the text of the path: the folders need not exist. Linux adds " (deleted)" to a
  // running program's path once its file is replaced, so that ending must not hide the bundle.
  const Row rows[] = {
      {"/Applications/Quellmoor.app/Contents/MacOS/quellmoor", "/Applications/Quellmoor.app/Contents", "installed"},
      {"/Applications/Quellmoor Admin.app/Contents/MacOS/quellmoor-admin", "/Applications/Quellmoor Admin.app/Contents",
       "a space in the bundle's name"},
      {"/home/a/Applications/Quellmoor.app/Contents/MacOS/quellmoor (deleted)",
       "/home/a/Applications/Quellmoor.app/Contents", "replaced while running"},
      {"/work/build/portal/main/quellmoor", std::nullopt, "the build tree"},
      {"/Applications/Quellmoor/Contents/MacOS/quellmoor", std::nullopt, "the folder is no .app"},
      {"/Applications/.app/Contents/MacOS/quellmoor", std::nullopt, "an .app folder without a name"},
      {"/Applications/Quellmoor.app/contents/MacOS/quellmoor", std::nullopt, "Contents in lower case"},
      {"/Applications/Quellmoor.app/Contents/macos/quellmoor", std::nullopt, "MacOS in lower case"},
      {"/Applications/Quellmoor.app/Contents/MacOS/", std::nullopt, "no program name"},
      {"Quellmoor.app/Contents/MacOS/quellmoor", std::nullopt, "a relative path"},
      {"/Contents/MacOS/quellmoor", std::nullopt, "no bundle folder above"},
  };
  for (const auto& row : rows) EXPECT_EQ(bundleContentsOf(row.executable), row.contents) << row.why;
}

class ProgramResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal that follows
    // clears what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("qlm-bundle-resources-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    contents_ = root_ / "Quellmoor.app" / "Contents";
    fs::create_directories(contents_ / "MacOS");
    // Left empty, so that a test decides whether the offline page exists. Frameworks is not
    // created at all, yet the tests expect its path: that folder is named without being looked
    // for.
    fs::create_directories(contents_ / "Resources");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path contents_;
  // Paths unlike the bundle's, so that an answer mixing both sources shows.
  const ProgramResources buildTree_{"/build/web-extensions", fs::path("/build/portal/resources/offline.html"),
                                    "/build/portal/main/quellmoor-unlock-check"};
};

TEST_F(ProgramResourcesTest, AnInstalledProgramUsesItsBundleAlone) {
  // The temporary stream closes at the end of this statement, so the page is on disk before the
  // lookup.
  std::ofstream(contents_ / "Resources" / "offline.html") << "<!doctype html>";
  const auto found = programResources(contents_ / "MacOS" / "quellmoor", buildTree_);
  EXPECT_EQ(found.webExtensionDirectory, contents_ / "Frameworks" / "web-extensions");
  EXPECT_EQ(found.offlinePage, contents_ / "Resources" / "offline.html");
  EXPECT_EQ(found.unlockCheckProgram, contents_ / "MacOS" / "quellmoor-unlock-check");
}

TEST_F(ProgramResourcesTest, ABundleWithoutTheOfflinePageHasNoneRatherThanTheBuildTreesPage) {
  auto found = programResources(contents_ / "MacOS" / "quellmoor", buildTree_);
  EXPECT_EQ(found.offlinePage, std::nullopt);
  EXPECT_EQ(found.webExtensionDirectory, contents_ / "Frameworks" / "web-extensions");
  // Existing under the right name is not enough; the page has to be a file.
  fs::create_directories(contents_ / "Resources" / "offline.html");
  found = programResources(contents_ / "MacOS" / "quellmoor", buildTree_);
  EXPECT_EQ(found.offlinePage, std::nullopt) << "a folder of that name is no page";
}

TEST_F(ProgramResourcesTest, AProgramOutsideABundleUsesTheBuildTree) {
  EXPECT_EQ(programResources(root_ / "quellmoor", buildTree_), buildTree_);
}

TEST(RunningExecutable, IsThisTestProgram) {
  const auto self = runningExecutable();
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(self->is_absolute());
  // Tied to the name the test program is built under; renaming it means changing this text too.
  EXPECT_EQ(self->filename(), "qlm_bundle_resources_tests");
}
