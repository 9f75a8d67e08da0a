// The user defaults on the preferences file while another program changes it.
#include "portal/platform/linux/gtk/linux_services.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qlm::gtk {
namespace {

namespace fs = std::filesystem;

// Another program sets `key` to the integer `value` with python's own reader and writer.
int otherProgramSets(const fs::path& file, const std::string& key, int value) {
  // The path, key and value travel as arguments, so none of them becomes python code. The file
  // must exist, and it is loaded before it is opened for writing, since opening empties it. The
  // write happens in place, with no rename, so Rewrites would not count it.
  const std::string command = "python3 -c \"import plistlib,sys; p=sys.argv[1]; d=plistlib.load(open(p,'rb')); "
                              "d[sys.argv[2]]=int(sys.argv[3]); plistlib.dump(d, open(p,'wb'))\" '" +
                              file.string() + "' '" + key + "' " + std::to_string(value);
  return std::system(command.c_str());
}

// The same defaults object stays in use while the file changes behind it, so values remembered
// from its own earlier writes would show up as stale.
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

  // Sets another key on purpose: a write built on the old copy would put the lock time back to 5.
  defaults.set("qlm.textSize", 125);
  const PlistStore after = linux_backend::PreferencesFile(file).read();
  EXPECT_EQ(after.at("qlm.lockAfterMinutes"), PlistValue(15)) << "the other program's value stays";
  EXPECT_EQ(after.at("qlm.textSize"), PlistValue(125));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qlm::gtk
