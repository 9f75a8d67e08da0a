// The freedesktop Trash through GIO, in the home trash of a test folder
// (XDG_DATA_HOME points into the build tree under ctest).
#include "portal/platform/linux/linux_services.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;

class TrashE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr || !fs::path(data).is_absolute() || fs::path(data).string().rfind(QLM_TEST_HOME, 0) != 0) {
      GTEST_SKIP() << "the Trash is tried only in the test home (XDG_DATA_HOME under the build tree)";
    }
    trashHome = fs::path(data) / "Trash";
    folder = fs::path(QLM_TEST_HOME) / ("files-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }
  Url urlOf(const fs::path& path) { return *Url::fileUrl(path.string()); }

  fs::path trashHome;
  fs::path folder;
  GioTrash trash;
};

TEST_F(TrashE2e, AFileGoesToTheHomeTrashWithItsInfoAndLeavesItsNameFree) {
  const fs::path file = folder / "Visit summary \xC3\xA9.pdf";
  std::ofstream(file) << "summary";
  ASSERT_EQ(trash.kindOf(urlOf(file)), FileKind::regularFile);
  ASSERT_TRUE(trash.moveToTrash(urlOf(file)));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(trash.kindOf(urlOf(file)), FileKind::absent);
  bool found = false;
  for (const auto& entry : fs::directory_iterator(trashHome / "files")) {
    if (entry.path().filename().string().rfind("Visit summary", 0) == 0) {
      found = true;
      EXPECT_TRUE(fs::exists(trashHome / "info" / (entry.path().filename().string() + ".trashinfo")));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(TrashE2e, KindsOfWhatIsAtAName) {
  std::ofstream(folder / "plain") << "x";
  fs::create_directory(folder / "dir");
  fs::create_symlink(folder / "plain", folder / "link-to-file");
  fs::create_symlink(folder / "dir", folder / "link-to-dir");
  fs::create_symlink(folder / "gone", folder / "dangling");
  struct Case {
    const char* reason;
    Url url;
    FileKind kind;
  };
  const Case cases[] = {
      {"a regular file", urlOf(folder / "plain"), FileKind::regularFile},
      {"a folder", urlOf(folder / "dir"), FileKind::other},
      {"a link to a file", urlOf(folder / "link-to-file"), FileKind::regularFile},
      {"a link to a folder", urlOf(folder / "link-to-dir"), FileKind::other},
      {"a dangling link still takes the name", urlOf(folder / "dangling"), FileKind::other},
      {"nothing there", urlOf(folder / "missing"), FileKind::absent},
      {"below a file", urlOf(folder / "plain" / "below"), FileKind::absent},
      {"not a file URL", *Url::parse("https://portal.example/x"), FileKind::unreadable},
  };
  for (const auto& row : cases) EXPECT_EQ(trash.kindOf(row.url), row.kind) << row.reason;
}

TEST_F(TrashE2e, NothingThereCannotBeTrashed) {
  EXPECT_FALSE(trash.moveToTrash(urlOf(folder / "missing")));
  EXPECT_FALSE(trash.moveToTrash(*Url::parse("https://portal.example/x")));
}

}  // namespace
}  // namespace qlm::gtk
