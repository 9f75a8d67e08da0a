#include "uninstaller/policy/uninstall_policy.hpp"

#include <gtest/gtest.h>

#include "uninstaller/policy/discovery_rules.hpp"
#include "uninstaller/policy/index_query.hpp"
#include "uninstaller/policy/trash_naming.hpp"

namespace qlm {
namespace {

using namespace UninstallPolicy;
using namespace std::chrono_literals;

// Takes only the identifier from `of` and leaves the last two fields empty, so copies made here
// differ by path and identifier alone.
Copy copyAt(std::string path, const PracticeMacApp& of) { return {std::move(path), of.bundleID, "", ""}; }

TEST(UninstallPolicy, MayListKeepsApplicationsAndHomeButNotLibraryTrashOrNestedApps) {
  struct Row {
    const char* path;
    bool listed;
    const char* reason;
  };
  const Row rows[] = {
      {"/Applications/Quellmoor.app", true, "installed place"},
      {"/Applications/Utilities/Quellmoor.app", true, "Applications at depth"},
      {"/Users/me/Downloads/Quellmoor.app", true, "home folder"},
      {"/Users/me/Library/Developer/Xcode/DerivedData/x/Build/Products/Debug/Quellmoor.app", true,
       "developer build folder"},
      {"/Users/me/Library/Application Support/Quellmoor.app", false, "Library folder"},
      {"/Users/me/Library/Developer/Xcode/Other/Quellmoor.app", false, "Library outside DerivedData"},
      {"/Users/me/.Trash/Quellmoor.app", false, "Trash"},
      {"/Applications/.Trash/Quellmoor.app", false, "Trash component anywhere"},
      {"/Applications/Quellmoor.app/Contents/Inner.app", false, "app inside an app"},
      {"/Applications/Quellmoor.app/", false, "trailing slash"},
      {"/Applications/./Quellmoor.app", false, "dot component"},
      {"/Applications/x/../Quellmoor.app", false, "dot-dot component"},
      {"/Applications//Quellmoor.app", false, "repeated slash"},
      {"Applications/Quellmoor.app", false, "relative"},
      {"/Volumes/Disk/Quellmoor.app", false, "other volume"},
      {"/Users/mex/Quellmoor.app", false, "folder merely starting with the home's letters"},
      {"/Applications/Quellmoor", false, "no .app"},
      {"/Applications/Quellmoor.APP", false, "extension is case-sensitive"},
      {"/Applications/.app", true, "bare extension still ends with .app"},
      {"/Users/me", false, "home itself"},
      {"/", false, "root"},
      {"", false, "empty"},
      {"/Users/me/Libraryx/Quellmoor.app", true, "Library is a whole component"},
      {"/usr/lib/quellmoor/Quellmoor.app", true, "a system package's place"},
      {"/usr/local/lib/quellmoor/Quellmoor Admin.app", true, "a system install's place"},
      {"/usr/lib/other/Quellmoor.app", false, "another package's folder"},
      {"/usr/lib/quellmoorx/Quellmoor.app", false, "folder merely starting with the name"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mayList(row.path, "/Users/me"), row.listed) << row.reason << ": " << row.path;
  }
}

// An empty home plus a slash gives "/", which begins every absolute path, so a plain prefix test
// would list apps on other volumes. Both unusable values must switch the home rule off and leave
// the /Applications rule working.
TEST(UninstallPolicy, MayListWithUnusableHomeListsOnlyApplications) {
  EXPECT_FALSE(mayList("/Volumes/Disk/Quellmoor.app", "")) << "empty home must not match every path";
  EXPECT_FALSE(mayList("/Volumes/Disk/Quellmoor.app", "/")) << "root home";
  EXPECT_TRUE(mayList("/Applications/Quellmoor.app", ""));
}

// Only the leading home part is replaced and the rest is kept as it stands, which is why
// "/Users/me/" becomes "~/" with its slash. A sibling such as /Users/mex must not turn into
// "~x/x".
TEST(UninstallPolicy, DisplayPathAbbreviatesOnlyTheHomeFolder) {
  struct Row {
    const char* path;
    const char* shown;
  };
  const Row rows[] = {{"/Users/me", "~"},
                      {"/Users/me/Applications/Quellmoor.app", "~/Applications/Quellmoor.app"},
                      {"/Users/mex/x", "/Users/mex/x"},
                      {"/Applications/Quellmoor.app", "/Applications/Quellmoor.app"},
                      {"/Users/me/", "~/"}};
  for (const auto& row : rows) EXPECT_EQ(displayPath(row.path, "/Users/me"), row.shown) << row.path;
}

// A missing identifier is a valid argument and gives no app, so a bundle without one needs no
// separate check. The retired app is still found here, although it has no installed place.
TEST(UninstallPolicy, AppLooksUpTheTableByExactIdentifier) {
  EXPECT_EQ(app("org.quellmoor.admin"), admin);
  EXPECT_EQ(app("org.quellmoor.desktop"), retired);
  EXPECT_EQ(app(std::nullopt), std::nullopt);
  EXPECT_EQ(app("ORG.QUELLMOOR.ADMIN"), std::nullopt) << "case matters";
  EXPECT_EQ(app("org.quellmoor.portal "), std::nullopt) << "no trimming";
  // Stops the test before apps[0] is read from a table of the wrong size. The client's first place
  // also decides the order that appsWhoseDataGoes returns.
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0], client);
}

// The identifier selects the table entry, and the path must then equal that entry's own place
// letter for letter. Checking the two separately would accept the admin app lying at the client's
// path.
TEST(UninstallPolicy, IsCurrentNeedsTheTableAppsOwnInstalledPath) {
  struct Row {
    Copy copy;
    bool current;
    const char* reason;
  };
  const Row rows[] = {
      {copyAt("/Applications/Quellmoor.app", client), true, "client at its place"},
      {copyAt("/Applications/Quellmoor Admin.app", admin), true, "admin at its place"},
      {copyAt("/Applications/Quellmoor.app", admin), false, "admin id at the client's place"},
      {copyAt("/Applications/Quellmoor.app", retired), false, "retired app has no place"},
      {{"/Applications/Quellmoor.app", "com.example.other", "", ""}, false, "unknown id"},
      {copyAt("/Applications/Old/Quellmoor.app", client), false, "elsewhere"},
      {copyAt("/Applications//Quellmoor.app", client), false, "no normalization"},
  };
  for (const auto& row : rows) EXPECT_EQ(isCurrent(row.copy), row.current) << row.reason;
}

// With oldCopies, the copies that isCurrent accepts are left out; with everything, the found list
// comes back unchanged. Empty input gives an empty selection.
TEST(UninstallPolicy, SelectionOfOldCopiesKeepsOrderAndDropsCurrentOnes) {
  std::vector<Copy> current{copyAt("/Applications/Quellmoor.app", client),
                            copyAt("/Applications/Quellmoor Admin.app", admin)};
  EXPECT_TRUE(selection(current, Choice::oldCopies).empty());
  EXPECT_TRUE(selection({}, Choice::oldCopies).empty());
  EXPECT_EQ(selection(current, Choice::everything), current);
  // The current copy sits between two old ones whose paths are not in alphabetical order. The
  // result must be b, then a, so sorting by path would fail.
  std::vector<Copy> mixed{copyAt("/Users/me/b/Quellmoor.app", client), current[0],
                          copyAt("/Users/me/a/Quellmoor.app", client)};
  EXPECT_EQ(selection(mixed, Choice::oldCopies), (std::vector<Copy>{mixed[0], mixed[2]}));
}

// At least one copy of the app must be found, and each found copy of it must be among the chosen
// ones by both path and identifier. Copies of other apps don't count. Without the first condition
// an app that was never found would pass, since there is no copy left to contradict it.
TEST(UninstallPolicy, RemovesEveryCopyOnlyWhenEachFoundCopyIsChosen) {
  Copy a = copyAt("/Applications/Quellmoor Admin.app", admin);
  Copy b = copyAt("/Users/me/Quellmoor Admin.app", admin);
  Copy c = copyAt("/Applications/Quellmoor.app", client);
  Copy sameIdOtherPath = copyAt("/Users/me/Other.app", admin);
  struct Row {
    std::vector<Copy> chosen, found;
    bool every;
    const char* reason;
  };
  // The last two rows defeat shortcuts. In one, two admin copies are chosen and two are found, so
  // comparing counts would pass although b is left behind. In the other, both paths match but b's
  // is chosen under the client's identifier.
  const Row rows[] = {
      {{}, {}, false, "nothing found, nothing chosen"},
      {{a}, {c}, false, "admin not found at all"},
      {{a, b}, {a, b, c}, true, "both admin copies chosen"},
      {{a}, {a, b, c}, false, "one admin copy left"},
      {{a, sameIdOtherPath}, {a, b}, false, "chosen path not among found"},
      {{Copy{b.path, client.bundleID, "", ""}, a}, {a, b}, false, "path chosen under another id"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(removesEveryCopy(admin, row.chosen, row.found), row.every) << row.reason;
  }
}

// The staff key and an app's data are shared by all copies of that app, so they may go only when
// no found copy would stay behind to use them.
TEST(UninstallPolicy, StaffKeyAndDataFollowEveryCopyOfTheirApp) {
  Copy a1 = copyAt("/Applications/Quellmoor Admin.app", admin);
  Copy a2 = copyAt("/Users/me/Quellmoor Admin.app", admin);
  Copy c1 = copyAt("/Applications/Quellmoor.app", client);
  EXPECT_FALSE(offersStaffKeyRemoval({c1}, {c1, a1})) << "only client copies chosen";
  EXPECT_FALSE(offersStaffKeyRemoval({a1}, {a1, a2})) << "one admin copy not chosen";
  EXPECT_TRUE(offersStaffKeyRemoval({a1, a2}, {a1, a2, c1}));
  // The found list starts with an admin copy while the result starts with the client, so the
  // result can't be following the found list.
  EXPECT_EQ(appsWhoseDataGoes({c1, a1, a2}, {a1, c1, a2}), (std::vector<PracticeMacApp>{client, admin}))
      << "table order, not chosen order";
  // Only the client brings the device grant services with it: admin alone gives none, and client
  // with admin gives the full list.
  EXPECT_TRUE(keychainServicesWithData({admin}).empty());
  EXPECT_EQ(keychainServicesWithData({client, admin}), deviceGrantServices);
  EXPECT_TRUE(keychainServicesWithData({}).empty());
}

// The paths are built from the identifier and home alone, and the test creates none of them, so an
// entry is no sign that the item exists. HTTPStorages appears twice, once for the plain name and
// once for the .binarycookies file beside it.
TEST(UninstallPolicy, DataPathsAreTheEightLibraryItemsInOrder) {
  EXPECT_EQ(dataPaths("org.quellmoor.portal", "/Users/me"),
            (std::vector<std::string>{"/Users/me/Library/WebKit/org.quellmoor.portal",
                                      "/Users/me/Library/Caches/org.quellmoor.portal",
                                      "/Users/me/Library/HTTPStorages/org.quellmoor.portal",
                                      "/Users/me/Library/HTTPStorages/org.quellmoor.portal.binarycookies",
                                      "/Users/me/Library/Cookies/org.quellmoor.portal.binarycookies",
                                      "/Users/me/Library/Preferences/org.quellmoor.portal.plist",
                                      "/Users/me/Library/Saved Application State/org.quellmoor.portal.savedState",
                                      "/Users/me/Library/Application Support/org.quellmoor.portal"}));
}

// Zero gives no sentence at all rather than "Removed 0", so a caller must handle the empty result.
// Only 1 takes the singular.
TEST(UninstallPolicy, RemovedSummaryCountsCopies) {
  EXPECT_EQ(removedSummary(0), std::nullopt);
  EXPECT_EQ(removedSummary(1), "Removed 1 older copy of the app.");
  EXPECT_EQ(removedSummary(2), "Removed 2 older copies of the app.");
  EXPECT_EQ(removedSummary(3), "Removed 3 older copies of the app.");
}

TEST(UninstallPolicy, LogLineIsUtcSecondsActionAndDisplayedPath) {
  // The extra 999 ms show that fractions are cut off: rounding to the nearest second would print
  // :01 instead of :00.
  auto at = std::chrono::system_clock::from_time_t(1740821400) + 999ms;  // 2025-03-01T09:30:00Z
  EXPECT_EQ(logLine(at, "trashed", "/Users/me/Downloads/Quellmoor.app", "/Users/me"),
            "2025-03-01T09:30:00Z trashed ~/Downloads/Quellmoor.app");
  // The epoch shows that every field is padded with zeros, and a path equal to the home shrinks to
  // a bare "~".
  EXPECT_EQ(logLine(std::chrono::system_clock::from_time_t(0), "found-none", "/Users/me", "/Users/me"),
            "1970-01-01T00:00:00Z found-none ~");
}

// Each entry is one line, so characters that end or disturb a line must be written as visible
// escapes. Otherwise a folder name could pass for an entry of its own.
TEST(UninstallPolicy, LogLineEscapesWhatWouldBreakOrForgeALine) {
  const auto at = std::chrono::system_clock::from_time_t(1740821400);
  struct Row {
    std::string path;
    std::string shown;
    const char* why;
  };
  const Row rows[] = {
      {"/Users/me/Q\n2025-03-01T09:30:00Z trashed /x.app", "~/Q\\x0A2025-03-01T09:30:00Z trashed /x.app",
       "a line feed would forge a second entry"},
      {"/Users/me/Q\r.app", "~/Q\\x0D.app", "carriage return"},
      {"/Users/me/Q\t\x7f.app", "~/Q\\x09\\x7F.app", "tab and DEL"},
      {"/Users/me/Q\xc2\x85.app", "~/Q\\u0085.app", "C1 next line"},
      {"/Users/me/Q\xe2\x80\xa8.app", "~/Q\\u2028.app", "Unicode line separator"},
      {"/Users/me/Q\xff.app", "~/Q\\xFF.app", "a byte that is not UTF-8"},
      {"/Users/me/Qu\xc3\xa9llmoor \xe2\x80\x94 caf\xc3\xa9 \\ 50%.app",
       "~/Qu\xc3\xa9llmoor \xe2\x80\x94 caf\xc3\xa9 \\ 50%.app", "ordinary text stays as it is"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(logLine(at, "trashed", row.path, "/Users/me"), "2025-03-01T09:30:00Z trashed " + row.shown) << row.why;
  }
  EXPECT_EQ(logLine(at, "dock\n-tiles", "/x", "/Users/me"), "2025-03-01T09:30:00Z dock\\x0A-tiles /x")
      << "the action too";
}

TEST(UninstallPolicy, SearchFoldersAreTheSystemsThenHomeApplications) {
  EXPECT_EQ(searchFolders("/Users/me"), (std::vector<SearchFolder>{{"/Applications", 2},
                                                                   {"/usr/lib/quellmoor", 1},
                                                                   {"/usr/local/lib/quellmoor", 1},
                                                                   {"/Users/me/Applications", 3}}));
  EXPECT_EQ(spotlightQuery(client), "kMDItemCFBundleIdentifier == 'org.quellmoor.portal'");
}

TEST(UninstallPolicy, SpotlightQueriesSortIdentifiersAndSkipUnsafeNames) {
  DiscoveryRules rules;
  // Entered with b.x first, yet a.y must be queried first, because the map orders its keys.
  rules.apps = {{"b.x", "client"}, {"a.y", "admin"}};
  rules.webAppPrefixes = {"com.web.", "org.app."};
  // Values are placed between single quotes. "Old's App" would close the quote after "Old", and a
  // backslash could escape what follows it, so both names are skipped and only the third gives a
  // query.
  rules.names = {{"Old's App", "client"}, {"Back\\slash", "client"}, {"Quellmoor Desktop", "client"}};
  EXPECT_EQ(
      spotlightQueries(rules),
      (std::vector<std::string>{"kMDItemCFBundleIdentifier == 'a.y'", "kMDItemCFBundleIdentifier == 'b.x'",
                                "kMDItemCFBundleIdentifier == 'com.web.*'", "kMDItemCFBundleIdentifier == 'org.app.*'",
                                "kMDItemContentType == 'com.apple.application-bundle' && kMDItemFSName == "
                                "'Quellmoor Desktop.app'"}));
}

// The host is in mixed case on purpose, so matching has to ignore case on the rule's side as well
// as in the text. Each call returns a fresh value that a test can alter freely.
DiscoveryRules practiceRules() {
  DiscoveryRules rules;
  rules.apps = {{"org.quellmoor.portal", "client"}};
  rules.practiceHost = "Portal.Example.org";
  rules.webAppPrefixes = {"com.google.Chrome.app."};
  return rules;
}

TEST(UninstallPolicy, PracticeUrlFindsTheFirstHttpsAddressOfThePracticeHost) {
  struct Row {
    const char* text;
    std::optional<std::string> found;
    const char* reason;
  };
  const Row rows[] = {
      {"x https://PORTAL.example.ORG/home y", "https://PORTAL.example.ORG/home", "host in other case"},
      {"\"https://a.portal.example.org/app?x=1#f\"", "https://a.portal.example.org/app", "subdomain, no query"},
      {"https://evilportal.example.org/", std::nullopt, "ends with the letters without a dot"},
      {"https://portal.example.org.evil.net/", std::nullopt, "host followed by more labels"},
      {"http://portal.example.org/a https://portal.example.org/b", "https://portal.example.org/b",
       "plain http passed over"},
      {"no address here", std::nullopt, "no https://"},
      {"HTTPS://portal.example.org/", std::nullopt, "marker is case-sensitive"},
      {"https://portal.example.org/a\r\nmore", "https://portal.example.org/a", "CR LF ends the run"},
      {"https://portal.example.org/caf\xc3\xa9", "https://portal.example.org/caf", "non-ASCII ends the run"},
      {"https://portal.example.org/a<b", "https://portal.example.org/a", "angle bracket ends the run"},
      {"https://portal.example.org:8443/x", "https://portal.example.org:8443/x", "port kept"},
      {"https://https://portal.example.org/", "https://portal.example.org/", "search resumes after marker"},
      {"https:///nohost https://portal.example.org", "https://portal.example.org", "no host skipped"},
      {"https://", std::nullopt, "marker alone"},
  };
  for (const auto& row : rows) {
    auto found = practiceURL(row.text, practiceRules());
    EXPECT_EQ(found ? std::optional<std::string>(found->text) : std::nullopt, row.found) << row.reason;
  }
  // Every host ends with the empty string, so an unset practice host must be refused outright or
  // any site would match.
  auto noHost = practiceRules();
  noHost.practiceHost = "";
  EXPECT_EQ(practiceURL("https://portal.example.org/", noHost), std::nullopt) << "empty host";
}

// Evidence is tried from strongest to weakest. An exact identifier settles the role alone; a known
// name or the identifier prefix also needs a matching team; a web app needs a practice address in
// its text, whose path then picks client or admin.
TEST(UninstallPolicy, ClassifyTrustsLookAlikesOnlyWithThePracticeTeam) {
  auto rules = practiceRules();
  rules.names = {{"Quellmoor Desktop", "legacy"}};
  rules.identifierPrefix = "org.quellmoor.";
  rules.adminPathPrefix = "/console";
  // The counters check which evidence classify asks for, beyond what it answers: an exact
  // identifier must be settled without calling either callback.
  int teamCalls = 0;
  int textCalls = 0;
  // The value is captured by copy because the parameter is gone once the outer lambda returns,
  // while the counter is captured by reference so that the test sees the calls.
  auto team = [&](std::optional<std::string> value) {
    return [&teamCalls, value] {
      ++teamCalls;
      return value;
    };
  };
  auto text = [&](std::string value) {
    return [&textCalls, value] {
      ++textCalls;
      return value;
    };
  };
  struct Row {
    const char* id;
    const char* name;
    std::string teamRule;
    std::optional<std::string> team;
    std::string text;
    std::optional<std::string> role;
    int teamCalls, textCalls;
    const char* reason;
  };
  // "Quellmoor Desktop" under org.quellmoor.new gives "legacy", not "client", so the name's role
  // wins over the prefix. With an empty team rule the team callback is not even called. "/console"
  // and "/console/q" are admin paths, but "/consoles" is not, because the prefix must end at a
  // segment boundary.
  const Row rows[] = {
      {"", "Quellmoor", "TEAM1", "TEAM1", "", std::nullopt, 0, 0, "empty identifier"},
      {"org.quellmoor.portal", "Any", "TEAM1", "TEAM1", "", "client", 0, 0, "exact identifier"},
      {"org.quellmoor.new", "Quellmoor Desktop", "TEAM1", "TEAM1", "", "legacy", 1, 0, "name role with team"},
      {"org.quellmoor.newadmin", "X", "TEAM1", "TEAM1", "", "admin", 1, 0, "prefix, admin in id"},
      {"org.quellmoor.ADMIN", "X", "TEAM1", "TEAM1", "", "client", 1, 0, "admin is case-sensitive"},
      {"org.quellmoor.new", "X", "TEAM1", "TEAM2", "", std::nullopt, 1, 0, "another team"},
      {"org.quellmoor.new", "X", "TEAM1", std::nullopt, "", std::nullopt, 1, 0, "no team"},
      {"org.quellmoor.new", "Quellmoor Desktop", "", "TEAM1", "", std::nullopt, 0, 0,
       "empty team rule never trusts a name"},
      {"com.other", "X", "TEAM1", "TEAM1", "", std::nullopt, 0, 0, "neither name nor prefix"},
      {"com.google.Chrome.app.abc", "Portal", "", std::nullopt, "see https://portal.example.org/home", "client", 0, 1,
       "web app without team rule"},
      {"com.google.Chrome.app.abc", "Portal", "", std::nullopt, "https://portal.example.org/console", "admin", 0, 1,
       "admin path exactly"},
      {"com.google.Chrome.app.abc", "Portal", "", std::nullopt, "https://portal.example.org/console/q", "admin", 0, 1,
       "under admin path"},
      {"com.google.Chrome.app.abc", "Portal", "", std::nullopt, "https://portal.example.org/consoles", "client", 0, 1,
       "admin path is a whole segment"},
      {"com.google.Chrome.app.abc", "Portal", "", std::nullopt, "https://other.org/", std::nullopt, 0, 1,
       "web app of another site"},
  };
  for (const auto& row : rows) {
    // Reset for each row, since the expected counts are per call and would otherwise add up.
    teamCalls = textCalls = 0;
    rules.teamIdentifier = row.teamRule;
    EXPECT_EQ(classify(row.id, row.name, rules, team(row.team), text(row.text)), row.role) << row.reason;
    EXPECT_EQ(teamCalls, row.teamCalls) << row.reason;
    EXPECT_EQ(textCalls, row.textCalls) << row.reason;
  }
  // Every path starts with the empty string, so an unset admin prefix has to mean "no admin pages"
  // rather than make each web app an admin one.
  rules.adminPathPrefix = "";
  EXPECT_EQ(
      classify("com.google.Chrome.app.z", "P", rules, team(std::nullopt), text("https://portal.example.org/console")),
      "client")
      << "no admin prefix: every web app is a client app";
}

// Tiles hold URLs while removed copies are known by plain paths, so both must come to one
// spelling: escapes decoded, dot-dot resolved and the closing slash dropped, except for the root
// itself. Anything but a file URL with a path gives nothing.
TEST(UninstallPolicy, DockTilePathDecodesAndStandardizesFileUrls) {
  struct Row {
    const char* url;
    std::optional<std::string> path;
    const char* reason;
  };
  const Row rows[] = {
      {"file:///Applications/Quellmoor%20Admin.app/", "/Applications/Quellmoor Admin.app", "escape and slash"},
      {"file:///", "/", "root"},
      {"https://example.org/Quellmoor.app", std::nullopt, "other scheme"},
      {"FILE:///Applications/Quellmoor.app", "/Applications/Quellmoor.app", "scheme case"},
      {"file:///Applications/x/../Quellmoor.app/", "/Applications/Quellmoor.app", "dot-dot resolved"},
      {"file://localhost/Applications/Quellmoor.app", "/Applications/Quellmoor.app", "localhost host"},
      {"not a url at all", std::nullopt, "does not parse"},
      {"file://host", std::nullopt, "empty path"},
  };
  for (const auto& row : rows) EXPECT_EQ(dockTilePath(row.url), row.path) << row.reason;
}

// Indices come in descending order so that a caller can erase them one after another. Erasing 3
// leaves 1 valid, whereas erasing 1 first would move the other tile from 3 to 2.
TEST(UninstallPolicy, DockTilesToRemoveGivesHighestIndexFirst) {
  // The tile without a URL is never removed but still takes up index 2, so the old copy behind it
  // must be reported as 3.
  std::vector<std::optional<std::string>> tiles{"file:///Applications/Safari.app/",
                                                "file:///Applications/Quellmoor.app/", std::nullopt,
                                                "file:///Users/me/Old/Quellmoor.app", "file:///Applications/Mail.app/"};
  std::set<std::string> removed{"/Applications/Quellmoor.app", "/Users/me/Old/Quellmoor.app"};
  EXPECT_EQ(dockTilesToRemove(tiles, removed), (std::vector<std::size_t>{3, 1}));
  EXPECT_TRUE(dockTilesToRemove(tiles, {}).empty());
  // One tile has a closing slash and the other has none, yet both resolve to the same path. The
  // removed path that has no tile here is simply ignored.
  std::vector<std::optional<std::string>> twice{"file:///Applications/Quellmoor.app", "file:///x.app",
                                                "file:///Applications/Quellmoor.app/"};
  EXPECT_EQ(dockTilesToRemove(twice, removed), (std::vector<std::size_t>{2, 0}))
      << "two tiles of the same removed copy";
}

// Apps is the one required key: if it is missing, not an array or holds a non-dictionary, no rules
// result. Other keys of the wrong type fall back to empty values.
TEST(DiscoveryRules, FromPlistBuildsMapsAllOrNothing) {
  auto dict = [](std::initializer_list<std::pair<const std::string, PropertyValue>> items) {
    return PropertyValue{PropertyDict(items)};
  };
  auto str = [](const char* text) { return PropertyValue{std::string(text)}; };
  // The role is a PropertyValue rather than text so that a row can pass a boolean and test the
  // wrong type.
  auto appEntry = [&](const char* id, PropertyValue role) {
    return dict({{"BundleIdentifier", str(id)}, {"Role", std::move(role)}});
  };
  // a.one appears twice and ends as "admin" because the later entry overwrites the earlier one.
  // The empty web app prefix is dropped, since it would match every identifier.
  PropertyDict plist{
      {"Apps", PropertyValue{PropertyArray{appEntry("a.one", str("client")), appEntry("a.one", str("admin")),
                                           appEntry("", str("client")), appEntry("a.two", str("")),
                                           appEntry("a.three", PropertyValue{true})}}},
      {"HistoricalNames", PropertyValue{PropertyArray{dict({{"Name", str("Old")}, {"Role", str("client")}})}}},
      {"TeamIdentifier", PropertyValue{std::int64_t{42}}},
      {"PracticeHost", str("portal.example.org")},
      {"WebAppIdentifierPrefixes", PropertyValue{PropertyArray{str("com.web."), str(""), str("org.app.")}}},
      {"Extra", str("ignored")},
  };
  auto rules = DiscoveryRules::fromPlist(plist);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->apps, (std::map<std::string, std::string>{{"a.one", "admin"}, {"a.two", ""}}))
      << "later role wins, empty id ignored, empty role counts, non-string role skipped";
  EXPECT_EQ(rules->names, (std::map<std::string, std::string>{{"Old", "client"}}));
  EXPECT_EQ(rules->teamIdentifier, "") << "number for a string takes the default";
  EXPECT_EQ(rules->practiceHost, "portal.example.org");
  EXPECT_EQ(rules->webAppPrefixes, (std::vector<std::string>{"com.web.", "org.app."}));

  // A wrong type is treated more strictly than an empty string: the empty string above lost only
  // itself, while one boolean discards the whole prefix list.
  PropertyDict mixedPrefixes = plist;
  mixedPrefixes["WebAppIdentifierPrefixes"] = PropertyValue{PropertyArray{str("com.web."), PropertyValue{true}}};
  EXPECT_TRUE(DiscoveryRules::fromPlist(mixedPrefixes)->webAppPrefixes.empty()) << "one non-string empties";

  // An entry with a bad role is only skipped, but an element that isn't a dictionary voids the
  // valid a.one beside it too.
  PropertyDict oneBadApp{{"Apps", PropertyValue{PropertyArray{appEntry("a.one", str("client")), str("x")}}}};
  EXPECT_EQ(DiscoveryRules::fromPlist(oneBadApp), std::nullopt) << "one non-dictionary element";
  EXPECT_EQ(DiscoveryRules::fromPlist({}), std::nullopt) << "no Apps";
  EXPECT_EQ(DiscoveryRules::fromPlist({{"Apps", str("a.one")}}), std::nullopt) << "Apps not an array";
  // Bad names cost only the names. Apps is still valid, so the rules exist and can be dereferenced
  // here.
  PropertyDict badNames = plist;
  badNames["HistoricalNames"] = PropertyValue{PropertyArray{str("Old")}};
  EXPECT_TRUE(DiscoveryRules::fromPlist(badNames)->names.empty());
}

// A name is free only if it is neither in the Trash nor already handed out in the same call.
// Numbering starts at 2 and goes before the extension.
TEST(TrashNaming, DestinationsNeverReuseANameInTheTrash) {
  std::set<std::string> present{"/T/Quellmoor.app", "/T/Quellmoor Admin.app"};
  auto exists = [&](const std::string& path) { return present.count(path) > 0; };
  // Quellmoor.app is present, so the first copy gets "Quellmoor 2.app". For the second, the
  // callback would still report that name as free because nothing has moved yet; only remembering
  // the earlier choice leads to "Quellmoor 3.app".
  EXPECT_EQ(trashDestinations({"/Applications/Quellmoor.app", "/Applications/Old/Quellmoor.app",
                               "/Applications/Quellmoor Admin.app", "/Applications/New.app"},
                              "/T", exists),
            (std::vector<std::pair<std::string, std::string>>{
                {"/Applications/Quellmoor.app", "/T/Quellmoor 2.app"},
                {"/Applications/Old/Quellmoor.app", "/T/Quellmoor 3.app"},
                {"/Applications/Quellmoor Admin.app", "/T/Quellmoor Admin 2.app"},
                {"/Applications/New.app", "/T/New.app"}}));
  EXPECT_TRUE(trashDestinations({}, "/T", exists).empty());
  EXPECT_EQ(administratorPrompt(1),
            "Quellmoor Uninstaller needs your Mac\u2019s password to move a copy the installer put in "
            "Applications to the Trash.");
  EXPECT_EQ(administratorPrompt(2),
            "Quellmoor Uninstaller needs your Mac\u2019s password to move 2 copies the installer put in "
            "Applications to the Trash.");
}

// Parsing accepts the three shapes spotlightQueries writes and refuses everything else, rather
// than guessing at a query it only partly understands.
TEST(IndexQuery, ReadsBackExactlyTheShapesDiscoveryWrites) {
  using Kind = IndexQuery::Kind;
  struct Row {
    std::string query;
    std::optional<IndexQuery> parsed;
    const char* reason;
  };
  // The first row takes its text straight from spotlightQuery, so a change in the written form
  // shows up here. A closing star marks a prefix and is removed from the value; a star alone would
  // leave an empty prefix that matches every app, so it is refused.
  const Row rows[] = {
      {spotlightQuery(client), IndexQuery{Kind::identifierEquals, "org.quellmoor.portal"}, "identifier"},
      {"kMDItemCFBundleIdentifier == 'com.web.*'", IndexQuery{Kind::identifierPrefix, "com.web."}, "prefix"},
      {"kMDItemContentType == 'com.apple.application-bundle' && kMDItemFSName == 'Old App.app'",
       IndexQuery{Kind::bundleNamed, "Old App.app"}, "name"},
      {"kMDItemCFBundleIdentifier == '*'", std::nullopt, "bare star"},
      {"kMDItemCFBundleIdentifier == 'a'b'", std::nullopt, "quote inside"},
      {"kMDItemCFBundleIdentifier == ''", std::nullopt, "empty"},
      {"kMDItemCFBundleIdentifier == 'a' || true", std::nullopt, "trailing text"},
      {"kMDItemFSName == 'x.app'", std::nullopt, "unknown shape"},
  };
  for (const auto& row : rows) EXPECT_EQ(parseIndexQuery(row.query), row.parsed) << row.reason;
  // "com.webx" lacks the dot that ends the prefix, so it doesn't match. A name query looks only at
  // the bundle's file name, whatever the identifier is.
  EXPECT_TRUE(matchesIndexQuery({Kind::identifierPrefix, "com.web."}, "com.web.abc", "x.app"));
  EXPECT_FALSE(matchesIndexQuery({Kind::identifierPrefix, "com.web."}, "com.webx", "x.app"));
  EXPECT_TRUE(matchesIndexQuery({Kind::bundleNamed, "Old.app"}, "any", "Old.app"));
}

}  // namespace
}  // namespace qlm
