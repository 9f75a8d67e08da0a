#include "portal/platform/linux/pending_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qlm::linux_backend {
namespace {

// The prefix is part of what the reader accepts: "a1" becomes "qlm-reminder-a1", while the table
// of damaged files has "other-1" refused.
PendingNotification reminder(const std::string& id, std::int64_t dueMs) {
  return {"qlm-reminder-" + id,
          {"Journal", "A moment for your journal.", true, "kind", "journal", "org.quellmoor.reminders"},
          dueMs};
}

class PendingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/qlm-pending-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    // The folder between is deliberately not created, so the first write has to make it.
    path = folder / "org.quellmoor.portal" / "pending-notifications.json";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void writeRaw(const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the store reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::filesystem::path folder;
  std::filesystem::path path;
};

TEST_F(PendingStoreTest, AWrittenSetReadsBackWholeAndReplacesTheOldOne) {
  PendingStore store(path);
  EXPECT_TRUE(store.read().empty()) << "no file yet";
  const std::vector<PendingNotification> first{reminder("a1", 1772442060000), reminder("b2", 1772442120000)};
  ASSERT_TRUE(store.write(first));
  EXPECT_EQ(store.read(), first);
  // Shares no entry with the first set, so a write that merged instead of replacing would fail the
  // comparison.
  const std::vector<PendingNotification> second{reminder("c3", 1772442180000)};
  ASSERT_TRUE(store.write(second));
  EXPECT_EQ(store.read(), second);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".new")) << "no temporary file left";
  // Only the owner may read and write (mode 0600). The mask limits the comparison to the
  // permission bits.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PendingStoreTest, ADamagedFileReadsAsEmptyAndTheNextWriteReplacesIt) {
  const std::string valid = pendingStoreText({reminder("a1", 1772442060000)});
  const std::string entry = R"({"id":"qlm-reminder-a1","title":"t","body":"b","sound":true,"infoKey":"kind",)"
                            R"("infoValue":"food","thread":"x","due":5})";
  struct Row {
    std::string bytes;
    const char* why;
  };
  const std::vector<Row> rows{
      {valid.substr(0, valid.size() / 2), "truncated by a crash of another writer"},
      {"", "empty"},
      {std::string(pendingStoreMaxBytes + 1, ' ') + valid, "larger than any store the app writes"},
      {"\xff\xfe{}", "not UTF-8"},
      {R"({"v":2,"pending":[]})", "another version"},
      {R"({"v":1,"pending":[)" + entry + "," + entry + "]}", "an identifier twice"},
      {R"({"v":1,"pending":[{"id":"qlm-reminder-../x","title":"t","body":"b","sound":true,"infoKey":"kind",)"
       R"("infoValue":"food","thread":"x","due":5}]})",
       "an identifier that is no plain name"},
      {R"({"v":1,"pending":[{"id":"other-1","title":"t","body":"b","sound":true,"infoKey":"kind",)"
       R"("infoValue":"food","thread":"x","due":5}]})",
       "not one of ours"},
      {R"({"v":1,"pending":[{"id":"qlm-reminder-a","title":"t","body":"b","sound":1,"infoKey":"kind",)"
       R"("infoValue":"food","thread":"x","due":5}]})",
       "sound as a number"},
      {R"({"v":1,"pending":[{"id":"qlm-reminder-a","title":"t","body":"b","sound":true,"infoKey":"kind",)"
       R"("infoValue":"food","thread":"x","due":5.5}]})",
       "a due time that is no integer"},
      {R"({"v":1,"pending":[{"id":"qlm-reminder-a","title":"t","body":"b","sound":true,"infoKey":"kind",)"
       R"("infoValue":"food","thread":"x","due":5,"extra":1}]})",
       "an extra key"},
  };
  for (const auto& row : rows) {
    writeRaw(row.bytes);
    PendingStore store(path);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(store.read().empty()) << row.why;
    const auto line = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("[qlm] pending notifications unreadable (", 0), 0u) << row.why << ": " << line;
    EXPECT_NE(line.find("), kept aside, starting without them\n"), std::string::npos) << row.why << ": " << line;
    ASSERT_TRUE(store.write({reminder("z9", 7)})) << row.why;
    EXPECT_EQ(store.read().size(), 1u) << row.why << ": replaced by the next write";
  }
}

TEST_F(PendingStoreTest, AFailedWriteKeepsTheOldSetAndSaysWhyWithoutContent) {
  PendingStore store(path);
  ASSERT_TRUE(store.write({reminder("a1", 5)}));
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directories(path.string() + ".new");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(store.write({reminder("b2", 6)}));
  const auto line = ::testing::internal::GetCapturedStderr();
  // rfind from position 0 tests for a prefix; the reason after it may vary.
  EXPECT_EQ(line.rfind("[qlm] pending notifications not written: ", 0), 0u) << line;
  // "Journal" is the title that reminder() gives each entry, so finding it would mean notification
  // text had reached the log.
  EXPECT_EQ(line.find("Journal"), std::string::npos) << "no content in the line";
  EXPECT_EQ(store.read(), std::vector<PendingNotification>{reminder("a1", 5)});
}

// The refused names are an empty one, one that climbs out of the data home, one that adds a folder
// level and one that starts with a dot. The variable belongs to the whole process and is removed
// at the end so that later tests don't see it.
TEST(PendingStorePath, OnlyPlainBundleIdsGetAFolderUnderTheDataHome) {
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(pendingStorePath("org.quellmoor.portal"),
            std::optional<std::filesystem::path>("/data/home/org.quellmoor.portal/pending-notifications.json"));
  for (const char* id : {"", "../x", "a/b", ".hidden"}) EXPECT_FALSE(pendingStorePath(id)) << id;
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace qlm::linux_backend
