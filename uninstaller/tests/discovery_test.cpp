#include "uninstaller/system/discovery.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/scratch_root.hpp"
#include "uninstaller/linux/linux_discovery.hpp"

namespace qlm {
namespace {

using UninstallPolicy::Copy;
const std::string trash = test::home + "/.local/share/Trash";

// Records every file the discovery reads, and can add index answers.
class RecordingDiscovery final : public DiscoverySystem {
 public:
  LinuxDiscovery real{test::home, trash};
  std::vector<std::string> extraIndexAnswers;
  std::vector<std::string> read;
  std::map<std::string, int> queries;

  std::vector<std::string> spotlight(const std::string& query) override {
    ++queries[query];
    auto paths = real.spotlight(query);
    paths.insert(paths.end(), extraIndexAnswers.begin(), extraIndexAnswers.end());
    return paths;
  }
  std::vector<std::string> walk(const std::string& folder, int depth) override { return real.walk(folder, depth); }
  std::optional<std::string> teamIdentifier(const std::string& bundle) override { return real.teamIdentifier(bundle); }
  std::optional<PropertyDict> readPropertyList(const std::string& path) override {
    read.push_back(path);
    return real.readPropertyList(path);
  }
  std::vector<std::string> listFolder(const std::string& path) override {
    read.push_back(path);
    return real.listFolder(path);
  }
  std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) override {
    read.push_back(path);
    return real.readSmallFile(path, maxBytes);
  }
  bool searchCutShort() override { return real.searchCutShort(); }
  bool readUnder(const std::string& folder) const {
    return std::any_of(read.begin(), read.end(), [&](const auto& p) { return p.rfind(folder, 0) == 0; });
  }
};

class DiscoveryOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::scratchRootReady()) GTEST_SKIP() << "needs a private mount namespace (run as root)";
    test::clearScratch();
  }
  std::vector<Copy> find(const std::optional<DiscoveryRules>& rules) { return findCopies(system, test::home, rules); }
  RecordingDiscovery system;
};

TEST_F(DiscoveryOnDisk, WithoutRulesFindsTableAppsInOrderAndSkipsLookAlikes) {
  test::makeBundle("/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5");
  test::makeBundle("/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1.9", true);
  test::makeBundle("/Applications/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", true);
  test::makeBundle(test::home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "");
  test::makeBundle(test::home + "/Downloads/Quellmoor Desktop.app", "com.lookalike.desktop", "1.0");
  test::makeBundle("/Applications/A/B/Deep.app", "org.quellmoor.portal", "1.0");
  test::makeBundle(test::home + "/.hidden/Quellmoor.app", "org.quellmoor.portal", "1.0");
  test::makeBundle(test::home + "/Library/Caches/Quellmoor.app", "org.quellmoor.portal", "1.0");
  test::makeBundle(trash + "/files/Quellmoor.app", "org.quellmoor.portal", "1.0");
  test::makeBundle("/Applications/Quellmoor Admin.app/Contents/Inner.app", "org.quellmoor.admin", "1.0");
  test::makeBundle(test::home + "/Applications/Tools/Sub/Retired.app", "org.quellmoor.desktop", "0.9");
  test::writeFile("/Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>x</key>");
  test::makeBundle("/Applications/NoId.app", "", "1.0");

  EXPECT_EQ(find(std::nullopt),
            (std::vector<Copy>{{"/Applications/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", ""},
                               {"/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5", ""},
                               {"/Applications/A/B/Deep.app", "org.quellmoor.portal", "1.0", ""},
                               {"/Applications/Old/Quellmoor.app", "org.quellmoor.portal", "1.9", ""},
                               {test::home + "/Applications/Tools/Sub/Retired.app", "org.quellmoor.desktop", "0.9", ""},
                               {test::home + "/Downloads/Quellmoor.app", "org.quellmoor.portal", "", ""}}))
      << "current first, then by path; hidden, Library, Trash, nested and unreadable left out";
  EXPECT_FALSE(system.readUnder(test::home + "/Library/"));
  EXPECT_FALSE(system.readUnder(trash));
  EXPECT_FALSE(system.readUnder("/Applications/Quellmoor Admin.app/Contents/Inner.app"));
}

TEST_F(DiscoveryOnDisk, IndexReachesEveryPlaceACopyMayBeListedFrom) {
  // More entries before the copy, in name order, than a capped walk would take.
  test::makeFolders(test::home + "/Aaa");
  for (int i = 0; i < 200001; ++i) {
    int fd = ::open((test::home + "/Aaa/e" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  struct Row {
    std::string path;
    bool listed;
    const char* why;
  };
  const std::string derived = test::home + "/Library/Developer/Xcode/DerivedData/Quellmoor-abc/Build/Products/Debug";
  const Row rows[] = {
      {test::home + "/Downloads/Old/Deeper/Quellmoor.app", true, "200,001 entries before it in name order"},
      {"/Applications/Vendor/Tools/Old/Quellmoor.app", true, "deeper than two levels in /Applications"},
      {derived + "/Quellmoor.app", true, "the developer build folder"},
      {test::home + "/Library/Caches/Build/Quellmoor.app", false, "the rest of ~/Library"},
      {"/Applications/Vendor/Tools/Old/Quellmoor.app/Contents/Helpers/Inner.app", false, "inside a bundle"},
  };
  for (const auto& row : rows) test::makeBundle(row.path, "org.quellmoor.portal", "1");
  auto copies = find(std::nullopt);
  for (const auto& row : rows) {
    bool listed = std::any_of(copies.begin(), copies.end(), [&](const Copy& copy) { return copy.path == row.path; });
    EXPECT_EQ(listed, row.listed) << row.why;
  }
  EXPECT_FALSE(system.searchCutShort());
}

TEST_F(DiscoveryOnDisk, IndexOutOfTimeSaysItWasCutShort) {
  test::makeBundle(test::home + "/Downloads/Old/Deeper/Quellmoor.app", "org.quellmoor.portal", "1");
  LinuxDiscovery hurried{test::home, trash, HomeIndexLimits{32, std::chrono::milliseconds(0)}};
  EXPECT_TRUE(findCopies(hurried, test::home, std::nullopt).empty());
  EXPECT_TRUE(hurried.searchCutShort());
}

TEST_F(DiscoveryOnDisk, CandidatesThatMayNotBeListedAreNeverRead) {
  test::makeBundle(test::home + "/.Trash/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle(test::home + "/Library/Application Support/Quellmoor.app", "org.quellmoor.portal", "1");
  test::makeBundle("/Applications/Quellmoor.app/Contents/Inner.app", "org.quellmoor.portal", "1");
  system.extraIndexAnswers = {test::home + "/.Trash/Quellmoor.app",
                              test::home + "/Library/Application Support/Quellmoor.app",
                              "/Applications/Quellmoor.app/Contents/Inner.app", "/srv/Quellmoor.app"};
  EXPECT_TRUE(find(std::nullopt).empty());
  for (const auto& candidate : system.extraIndexAnswers) {
    EXPECT_FALSE(system.readUnder(candidate)) << candidate;
  }
}

TEST_F(DiscoveryOnDisk, WrappedAppIsFoundWithItsIdentifierUnderTheOuterPath) {
  test::writeFile("/Applications/Game.app/Wrapper/Notes.txt", "x");
  test::writeFile("/Applications/Game.app/Wrapper/Broken.app/Info.plist", "not a plist");
  test::writeInfoPlist("/Applications/Game.app/Wrapper/Game.app/Info.plist", "org.quellmoor.admin", "3.1", true);
  EXPECT_EQ(find(std::nullopt), (std::vector<Copy>{{"/Applications/Game.app", "org.quellmoor.admin", "3.1", ""}}));
}

TEST_F(DiscoveryOnDisk, SameBundleFromSeveralQueriesAndTheWalkIsListedOnce) {
  test::makeBundle(test::home + "/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0");
  DiscoveryRules rules;
  rules.apps = {{"org.quellmoor.portal", "client"}};
  rules.webAppPrefixes = {"org.quellmoor."};
  rules.names = {{"Quellmoor", "client"}};
  auto copies = find(rules);
  EXPECT_EQ(copies,
            (std::vector<Copy>{{test::home + "/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0", "client"}}));
  EXPECT_EQ(system.queries.size(), 3u);
}

TEST_F(DiscoveryOnDisk, RulesRecognizeWebAppsByAddressButNeverLookAlikesWithoutATeam) {
  DiscoveryRules rules;
  rules.apps = {{"org.quellmoor.portal", "client"}};
  rules.names = {{"Quellmoor Desktop", "client"}};
  rules.identifierPrefix = "org.quellmoor.";
  rules.practiceHost = "portal.example.org";
  rules.adminPathPrefix = "/console";
  rules.webAppPrefixes = {"com.google.Chrome.app."};
  test::makeBundle(test::home + "/Downloads/Quellmoor Desktop.app", "org.quellmoor.fake", "1");
  test::makeBundle(test::home + "/Applications/Console.app", "com.google.Chrome.app.c1", "1");
  test::writeFile(test::home + "/Applications/Console.app/Contents/Resources/app.json",
                  R"({"url":"https://portal.example.org/console/queue"})");
  test::makeBundle(test::home + "/Applications/Big.app", "com.google.Chrome.app.c2", "1");
  std::string big(2u << 20, ' ');
  big.replace(100, 40, "https://portal.example.org/home        ");
  test::writeFile(test::home + "/Applications/Big.app/Contents/Resources/manifest.json", big);
  for (auto [name, size] : {std::pair{"AtLimit", webAppFileMaxBytes}, std::pair{"OverLimit", webAppFileMaxBytes + 1}}) {
    std::string bundle = test::home + "/Applications/" + name + ".app";
    test::makeBundle(bundle, std::string("com.google.Chrome.app.") + name, "1");
    std::string text(size, ' ');
    text.replace(0, 33, "https://portal.example.org/home  ");
    test::writeFile(bundle + "/Contents/Resources/manifest.json", text);
  }
  test::makeBundle(test::home + "/Applications/Other.app", "com.google.Chrome.app.c3", "1");
  test::writeFile(test::home + "/Applications/Other.app/Contents/Resources/a.txt", "https://portal.example.org/");
  test::makeBundle(test::home + "/Applications/Portal.app", "com.google.Chrome.app.c4", "1");
  test::writeFile(test::home + "/Applications/Portal.app/Contents/Resources/x.plist",
                  "<string>https://portal.example.org/home</string>");
  EXPECT_EQ(find(rules), (std::vector<Copy>{
                             {test::home + "/Applications/AtLimit.app", "com.google.Chrome.app.AtLimit", "1", "client"},
                             {test::home + "/Applications/Console.app", "com.google.Chrome.app.c1", "1", "admin"},
                             {test::home + "/Applications/Portal.app", "com.google.Chrome.app.c4", "1", "client"}}))
      << "2 MiB JSON and one byte over the limit skipped, .txt not read, look-alike name untrusted";
}

TEST(DiscoveryRulesFile, ShippedExampleLoadsWithNoBuiltInTeamOrHost) {
  auto rules = DiscoveryRules::load(QLM_UNINSTALLER_RESOURCES "/PracticeApps.plist");
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->teamIdentifier, "");
  EXPECT_EQ(rules->practiceHost, "");
  EXPECT_EQ(rules->apps.at("org.quellmoor.portal"), "client");
  EXPECT_EQ(rules->apps.at("org.quellmoor.admin"), "admin");
  EXPECT_EQ(DiscoveryRules::load("/nonexistent/PracticeApps.plist"), std::nullopt);
}

}  // namespace
}  // namespace qlm
