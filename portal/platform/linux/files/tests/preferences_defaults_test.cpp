// The user defaults on the preferences file while another program changes it.
#include "portal/platform/linux/linux_services.hpp"

#include "portal/core/app_settings.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;

// Another program sets `key` to the integer `value` with python's own reader and writer.
int otherProgramSets(const fs::path& file, const std::string& key, int value) {
  const std::string command = "python3 -c \"import plistlib,sys; p=sys.argv[1]; d=plistlib.load(open(p,'rb')); "
                              "d[sys.argv[2]]=int(sys.argv[3]); plistlib.dump(d, open(p,'wb'))\" '" +
                              file.string() + "' '" + key + "' " + std::to_string(value);
  return std::system(command.c_str());
}

// The file's rewrites as its folder sees them: each atomic write renames a
// new file over the old one.
class Rewrites {
 public:
  explicit Rewrites(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~Rewrites() {
    if (fd_ >= 0) ::close(fd_);
  }
  Rewrites(const Rewrites&) = delete;
  Rewrites& operator=(const Rewrites&) = delete;
  bool watching() const { return fd_ >= 0; }
  // Renames onto `name` since the last call.
  int take(const std::string& name) {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && name == event->name) ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
};

TEST(PreferencesDefaults, AChangeSetIsOneRewriteKeepingOtherProgramsKeysAndNoneWhenNothingChanges) {
  const fs::path folder = fs::temp_directory_path() / ("qlm-defaults-set-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "preferences.plist";
  PreferencesDefaults defaults{linux_backend::PreferencesFile(file)};
  defaults.set("qlm.textSize", 100);
  ASSERT_EQ(otherProgramSets(file, "org.other.count", 3), 0);
  Rewrites rewrites(folder);
  ASSERT_TRUE(rewrites.watching());

  AppSettings settings;
  settings.closeWindow = MainWindowClose::quit;
  settings.textSizePercent = 125;
  settings.adminAlerts = {AdminAlertKind::refills};
  const PlistStore record = appSettingsRecord(settings);
  ASSERT_EQ(record.size(), 10u);
  defaults.setValues(record);
  EXPECT_EQ(rewrites.take("preferences.plist"), 1) << "ten keys, one atomic rewrite";
  const PlistStore after = linux_backend::PreferencesFile(file).read();
  for (const auto& [key, value] : record) EXPECT_EQ(after.at(key), value) << key;
  EXPECT_EQ(after.at("org.other.count"), PlistValue(3)) << "the other program's value stays";
  EXPECT_EQ(readAppSettings(after), settings);

  defaults.setValues(record);
  EXPECT_EQ(rewrites.take("preferences.plist"), 0) << "the file holds them already";
  fs::remove_all(folder);
}

TEST(PreferencesDefaults, ReadsWhatAnotherProgramWroteAndNeverWritesItBack) {
  const fs::path folder = fs::temp_directory_path() / ("qlm-defaults-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "preferences.plist";
  PreferencesDefaults defaults{linux_backend::PreferencesFile(file)};
  defaults.set("qlm.textSize", 100);
  defaults.set("qlm.lockAfterMinutes", 5);

  ASSERT_EQ(otherProgramSets(file, "qlm.lockAfterMinutes", 15), 0);
  EXPECT_EQ(defaults.dictionaryRepresentation().at("qlm.lockAfterMinutes"), PlistValue(15))
      << "read again, not the copy from before";

  defaults.set("qlm.textSize", 125);
  const PlistStore after = linux_backend::PreferencesFile(file).read();
  EXPECT_EQ(after.at("qlm.lockAfterMinutes"), PlistValue(15)) << "the other program's value stays";
  EXPECT_EQ(after.at("qlm.textSize"), PlistValue(125));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qlm::gtk
