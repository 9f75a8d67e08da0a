// The app's own files on disk when someone else has put something at their
// names: the pending store and the preferences file, read and replaced.
#include "portal/platform/linux/pending_store.hpp"
#include "portal/platform/linux/preferences_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

namespace qlm::linux_backend {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

PendingNotification reminder(const std::string& id, std::int64_t dueMs) {
  return {"qlm-reminder-" + id,
          {"Journal", "A moment for your journal.", true, "kind", "journal", "org.quellmoor.reminders"},
          dueMs};
}

// One of the app's stores, as the tests need it: write a value, read it back.
struct Store {
  const char* name;
  const char* fileName;
  std::function<bool(const fs::path&)> write;
  std::function<bool(const fs::path&)> readsWritten;  // the value written above comes back
  std::function<bool(const fs::path&)> readsEmpty;
};

std::vector<Store> stores() {
  return {
      {"pending store", "pending-notifications.json",
       [](const fs::path& path) { return PendingStore(path).write({reminder("a1", 5)}); },
       [](const fs::path& path) { return PendingStore(path).read() == std::vector{reminder("a1", 5)}; },
       [](const fs::path& path) { return PendingStore(path).read().empty(); }},
      {"preferences", "preferences.plist",
       [](const fs::path& path) { return PreferencesFile(path).write({{"qlm.dockBadge", true}}); },
       [](const fs::path& path) { return PreferencesFile(path).read() == PlistStore{{"qlm.dockBadge", true}}; },
       [](const fs::path& path) { return PreferencesFile(path).read().empty(); }},
  };
}

class AppFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qlm-app-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
  // The entries of the store's folder other than the store itself.
  std::vector<fs::path> besides(const fs::path& path) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      if (entry.path() != path) found.push_back(entry.path());
    }
    return found;
  }
  fs::path folder;
};

// What someone may leave at the store's own name.
struct Planted {
  const char* what;
  std::function<void(const fs::path& at, const fs::path& scratch)> plant;
};

std::vector<Planted> plantedAtTheStore() {
  return {
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a symlink to a valid store of another app",
       [](const fs::path& at, const fs::path& scratch) {
         const auto other = scratch / (at.filename().string() + ".other-app");
         fs::copy_file(at.string() + ".valid", other);
         fs::create_symlink(other, at);
       }},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at / "inside"); }},
      {"a unix socket",
       [](const fs::path& at, const fs::path&) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
      {"a file larger than any the app writes",
       [](const fs::path& at, const fs::path&) { std::ofstream(at) << std::string(2 * 1024 * 1024, ' '); }},
      {"a file that is no store", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "{\"v\":1,"; }},
  };
}

TEST_F(AppFilesTest, AnythingButARegularFileOfOursIsKeptAsideWithOneLineAndReadsAsEmpty) {
  for (const auto& store : stores()) {
    for (const auto& planted : plantedAtTheStore()) {
      SCOPED_TRACE(std::string(store.name) + ", " + planted.what);
      const auto home = folder / store.fileName;
      fs::create_directories(home);
      const auto path = home / store.fileName;
      ASSERT_TRUE(store.write(path));
      fs::rename(path, path.string() + ".valid");
      planted.plant(path, folder);
      const auto before = fs::symlink_status(path).type();

      ::testing::internal::CaptureStderr();
      auto reading = std::async(std::launch::async, [&] { return store.readsEmpty(path); });
      if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        reading.wait();
        ::testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "reading waited on what is there";
        fs::remove_all(home);
        continue;
      }
      EXPECT_TRUE(reading.get());
      const auto log = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(log.rfind("[qlm] ", 0), 0u) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find("kept aside"), std::string::npos) << log;
      EXPECT_EQ(log.find(folder.string()), std::string::npos) << "no path in the line: " << log;

      EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "moved away from the store's name";
      std::vector<fs::path> aside;
      for (const auto& each : besides(path)) {
        if (each.filename().string().starts_with(std::string(store.fileName) + ".damaged-")) aside.push_back(each);
      }
      ASSERT_EQ(aside.size(), 1u) << "kept under a new name";
      EXPECT_EQ(fs::symlink_status(aside[0]).type(), before) << "kept as it was";

      ASSERT_TRUE(store.write(path)) << "saves go on";
      EXPECT_TRUE(store.readsWritten(path));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      fs::remove_all(home);
    }
  }
}

// What someone may leave at the temporary name a save uses.
TEST_F(AppFilesTest, ALinkOrStaleFileAtTheTemporaryNameNeitherBlocksASaveNorIsWrittenThrough) {
  struct Row {
    const char* what;
    std::function<void(const fs::path& temp, const fs::path& victim)> plant;
  };
  const std::vector<Row> rows{
      {"a symlink to another file",
       [](const fs::path& temp, const fs::path& victim) { fs::create_symlink(victim, temp); }},
      {"a dangling symlink",
       [](const fs::path& temp, const fs::path& victim) { fs::create_symlink(victim.string() + ".gone", temp); }},
      {"a hard link to another file",
       [](const fs::path& temp, const fs::path& victim) { fs::create_hard_link(victim, temp); }},
      {"a temporary file left by a crash",
       [](const fs::path& temp, const fs::path&) { std::ofstream(temp) << "half a sto"; }},
  };
  for (const auto& store : stores()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(store.name) + ", " + row.what);
      const auto home = folder / "home";
      fs::create_directories(home);
      const auto path = home / store.fileName;
      const auto victim = folder / "victim.txt";
      std::ofstream(victim) << "someone else's file";
      row.plant(path.string() + ".new", victim);
      for (int save = 0; save < 2; ++save) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(store.write(path)) << "save " << save;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "save " << save;
      }
      EXPECT_TRUE(store.readsWritten(path));
      EXPECT_EQ(contentsOf(victim), "someone else's file") << "never written through the link";
      EXPECT_EQ(besides(path), std::vector<fs::path>{}) << "nothing left at the temporary name";
      fs::remove_all(home);
      fs::remove(victim);
    }
  }
}

}  // namespace
}  // namespace qlm::linux_backend
