#include "portal/platform/linux/files/preferences_file.hpp"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace qlm::linux_backend {
namespace {

class PreferencesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qlm-preferences-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  void writeRaw(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path folder;
};

TEST(PreferencesFile, EveryValueKindSurvivesTheRoundTripWithItsType) {
  struct Row {
    PlistValue value;
    const char* reason;
  };
  const Row rows[] = {
      {true, "a stored boolean stays a boolean, not 1"},
      {false, "false stays false, not 0"},
      {std::int64_t{0}, "zero stays an integer"},
      {std::int64_t{-5}, "negative integers keep their sign"},
      {std::numeric_limits<std::int64_t>::max(), "largest integer"},
      {std::numeric_limits<std::int64_t>::min(), "smallest integer"},
      {2.0, "a whole real stays a real"},
      {0.125, "a fractional real"},
      {std::string(), "the empty string"},
      {"Grüße ✓ 😀", "multi-byte UTF-8"},
      {"<&>\"' ]]>", "characters XML must escape"},
      {PlistData{0x00, 0xff, 0x10}, "data with a zero byte"},
      {PlistArray{true, std::int64_t{3}, "x"}, "an array keeps order and kinds"},
      {PlistDictionary{{"refills", std::int64_t{5}}, {"crisis", PlistDictionary{{"on", true}}}}, "nested dictionaries"},
  };
  for (const Row& row : rows) {
    PlistStore store{{"qlm.key", row.value}};
    std::optional<PlistStore> back = readPlistStore(plistXml(store));
    ASSERT_TRUE(back.has_value()) << row.reason;
    EXPECT_EQ(*back, store) << row.reason;
  }
}

TEST(PreferencesFile, BytesThatAreNoDictionaryPlistReadAsNothing) {
  struct Row {
    std::string bytes;
    const char* reason;
  };
  const Row rows[] = {
      {"", "empty file"},
      {"not a plist at all", "garbage"},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>", "top level is an array"},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><true/></plist>", "top level is a boolean"},
      {std::string(preferencesFileMaxBytes + 1, ' '), "one byte over the size limit"},
  };
  for (const Row& row : rows) EXPECT_FALSE(readPlistStore(row.bytes).has_value()) << row.reason;
}

TEST(PreferencesFile, KindsTheAppNeverWritesAreLeftOutAndTheRestKept) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>qlm.when</key><date>2026-01-01T00:00:00Z</date>
<key>qlm.dockBadge</key><false/>
</dict></plist>)";
  std::optional<PlistStore> store = readPlistStore(xml);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(*store, (PlistStore{{"qlm.dockBadge", false}}));
}

TEST(PreferencesFile, BinaryPropertyListsAreReadToo) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "qlm.textSize", plist_new_uint(3));
  plist_dict_set_item(root, "qlm.reminders", plist_new_bool(1));
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  std::optional<PlistStore> store = readPlistStore(std::string(bin, length));
  plist_mem_free(bin);
  plist_free(root);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(*store, (PlistStore{{"qlm.textSize", std::int64_t{3}}, {"qlm.reminders", true}}));
}

TEST(PreferencesFile, NestingDeeperThanTheLimitIsLeftOut) {
  PlistValue deep = true;
  for (int i = 0; i < preferencesMaxDepth + 2; ++i) deep = PlistArray{deep};
  std::optional<PlistStore> store = readPlistStore(plistXml({{"deep", deep}, {"flat", std::int64_t{1}}}));
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->at("flat"), PlistValue(std::int64_t{1}));
  EXPECT_NE(store->at("deep"), deep);
}

TEST(PreferencesFile, PathFollowsXdgConfigHomeAndRefusesOddBundleIds) {
  ::setenv("XDG_CONFIG_HOME", "/home/sam/.cfg", 1);
  EXPECT_EQ(preferencesPath("org.quellmoor.portal"),
            std::filesystem::path("/home/sam/.cfg/org.quellmoor.portal/preferences.plist"));
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  ::setenv("HOME", "/home/sam", 1);
  EXPECT_EQ(preferencesPath("org.quellmoor.portal"),
            std::filesystem::path("/home/sam/.config/org.quellmoor.portal/preferences.plist"))
      << "a relative XDG_CONFIG_HOME is ignored, as the base directory rules say";
  for (const char* id : {"", "..", "../etc", "org/quellmoor", ".hidden", "org..quellmoor"}) {
    EXPECT_FALSE(preferencesPath(id).has_value()) << id;
  }
}

TEST_F(PreferencesFileTest, WriteReplacesTheFileAndLeavesNoTemporaryBehind) {
  PreferencesFile file(folder / "org.quellmoor.portal" / "preferences.plist");
  EXPECT_EQ(file.read(), PlistStore{}) << "a missing file reads as empty";
  ASSERT_TRUE(file.write({{"qlm.closeWindow", "hide"}, {"qlm.dockBadge", true}}));
  ASSERT_TRUE(file.write({{"qlm.lockAfterMinutes", std::int64_t{15}}}));
  EXPECT_EQ(file.read(), (PlistStore{{"qlm.lockAfterMinutes", std::int64_t{15}}}));
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.path().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "preferences.plist");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(std::filesystem::status(file.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PreferencesFileTest, DamagedFileReadsAsEmptyAndIsReplacedOnTheNextWrite) {
  PreferencesFile file(folder / "preferences.plist");
  writeRaw(file.path(), "<plist><dict><key>qlm.dockBadge</key>");
  EXPECT_EQ(file.read(), PlistStore{});
  ASSERT_TRUE(file.write({{"qlm.dockBadge", false}}));
  EXPECT_EQ(file.read(), (PlistStore{{"qlm.dockBadge", false}}));
}

TEST_F(PreferencesFileTest, WriteFailsWhenTheFolderCannotBeMade) {
  writeRaw(folder / "blocker", "a file where the folder should be");
  PreferencesFile file(folder / "blocker" / "preferences.plist");
  EXPECT_FALSE(file.write({{"qlm.dockBadge", true}}));
}

}  // namespace
}  // namespace qlm::linux_backend
