// Waiting notifications seen late: shown, marked with their time, or dropped;
// and the record of what was shown, read back strictly.
#include "portal/platform/linux/desktop/late_delivery.hpp"
#include "portal/platform/linux/files/shown_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace qlm::linux_backend {
namespace {

// 2026-03-02 09:00:00 UTC.
constexpr std::int64_t nine = 1772442000000;
constexpr std::int64_t minute = 60 * 1000;
constexpr std::int64_t hour = 60 * minute;

TEST(LateDelivery, TheDueTimeDecidesBetweenWaitingShowingMarkingAndDropping) {
  struct Row {
    std::int64_t dueMs;
    DueAction action;
    const char* why;
  };
  const Row rows[] = {
      {nine + 1, DueAction::wait, "not yet"},
      {nine, DueAction::show, "on time"},
      {nine - minute, DueAction::show, "a minute's delay needs no mark"},
      {nine - minute - 1, DueAction::showLate, "later than that says when"},
      {nine - 24 * hour, DueAction::showLate, "a whole day late is still shown"},
      {nine - 24 * hour - 1, DueAction::drop, "more than a day late is dropped"},
  };
  for (const auto& row : rows) EXPECT_EQ(dueAction(row.dueMs, nine), row.action) << row.why;
}

TEST(LateDelivery, TheMarkNamesTheDueTimeInLocalTime) {
  const char* saved = std::getenv("TZ");
  const std::string kept = saved ? saved : "";
  ::setenv("TZ", "Europe/Berlin", 1);  // UTC+1 in March
  ::tzset();
  EXPECT_EQ(lateBody("Time for your medication check-in.", nine - 2 * hour, nine),
            "Time for your medication check-in.\nDue at 08:00");
  EXPECT_EQ(lateBody("b", nine - 12 * hour, nine), "b\nDue yesterday at 22:00") << "the day before, locally";
  if (saved) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(ShownStore, OnlyWellFormedEntriesOfOurOwnIdentifiersReadBack) {
  const ShownNotification entry{7, "qlm-reminder-a1", {"guid", ":1.4", "dunst", "knopwob", "1.9.0"}};
  const auto text = shownStoreText({entry});
  ASSERT_EQ(readShownStoreText(text), std::vector<ShownNotification>{entry});
  const std::string start = R"({"v":1,"shown":[{"id":)";
  const std::string rest = R"(,"bus":"g","owner":":1.4","name":"n","vendor":"v","version":"1"}]})";
  struct Row {
    std::string text;
    const char* why;
  };
  const Row rows[] = {
      {start + R"(0,"identifier":"qlm-reminder-a")" + rest, "no server id is 0"},
      {start + R"(4294967296,"identifier":"qlm-reminder-a")" + rest, "ids are 32 bits"},
      {start + R"(5,"identifier":"other-app-1")" + rest, "only our identifiers"},
      {start + R"(5,"identifier":"qlm-reminder-a","extra":1)" + rest, "exact keys"},
      {start + R"("5","identifier":"qlm-reminder-a")" + rest, "a number, not a string"},
      {R"({"v":2,"shown":[]})", "our version only"},
      {"[]", "an object"},
  };
  for (const auto& row : rows) EXPECT_FALSE(readShownStoreText(row.text)) << row.why;
}

TEST(ShownStore, AFifoOrALinkInItsPlaceReadsAsEmptyWithoutWaiting) {
  const auto folder = std::filesystem::temp_directory_path() / ("qlm-shown-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto path = folder / "shown-notifications.json";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(ShownStore(path).read().empty()) << "returns at once";
  std::filesystem::remove(path);
  const ShownNotification entry{7, "qlm-reminder-a1", {"guid", ":1.4", "dunst", "knopwob", "1.9.0"}};
  ShownStore(folder / "elsewhere.json").write({entry});
  std::filesystem::create_symlink(folder / "elsewhere.json", path);
  EXPECT_TRUE(ShownStore(path).read().empty()) << "not followed";
  std::filesystem::remove(path);
  ASSERT_TRUE(ShownStore(path).write({entry}));
  EXPECT_EQ(ShownStore(path).read(), std::vector<ShownNotification>{entry});
  ASSERT_TRUE(ShownStore(path).write({}));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing shown: no file";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qlm::linux_backend
