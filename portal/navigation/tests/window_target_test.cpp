#include "portal/navigation/window_target.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace qlm {
// Readable failure messages for the decision enumerations.
void PrintTo(WindowTarget target, std::ostream* out) {
  // The enumerator's value is the index, so the names must follow the enum's declaration order,
  // and a new enumerator needs its name here; a value past the end would read outside the array.
  constexpr const char* names[] = {"blank", "appPage", "practiceBlob", "practiceSite", "web", "handoff", "unsupported"};
  *out << names[static_cast<int>(target)];
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to be in the same
// namespace as the enumerations.
void PrintTo(WindowDecision decision, std::ostream* out) {
  constexpr const char* names[] = {"openInApp", "openInSystem", "refuse"};
  *out << names[static_cast<int>(decision)];
}
void PrintTo(DownloadDecision decision, std::ostream* out) {
  constexpr const char* names[] = {"download", "showInApp", "refuse", "navigationRule"};
  *out << names[static_cast<int>(decision)];
}
void PrintTo(ResponseDecision decision, std::ostream* out) {
  constexpr const char* names[] = {"show", "download", "refuse"};
  *out << names[static_cast<int>(decision)];
}
}  // namespace qlm

using namespace qlm;

namespace {

// Port 0 stands for no explicit port: the table below expects this origin to match an https
// address with no port or with 443, and not one with 8443.
const MediaCaptureOrigin practice("https", "portal.example.org", 0);
const MediaCaptureOrigin practiceWithPort("https", "portal.example.org", 8443);

// Kept by hand. A target left out here is silently skipped by each loop over the list.
constexpr WindowTarget allTargets[] = {WindowTarget::blank,        WindowTarget::appPage, WindowTarget::practiceBlob,
                                       WindowTarget::practiceSite, WindowTarget::web,     WindowTarget::handoff,
                                       WindowTarget::unsupported};

WindowTarget targetOf(const char* text, const AppFlavor& flavor = AppFlavor::client(),
                      const MediaCaptureOrigin& origin = practice) {
  auto url = Url::parse(text);
  // EXPECT rather than ASSERT, because ASSERT can return only from a void function. After a failed
  // parse the call goes on with no address, which classifies as blank, so this message is what
  // points to a bad test row.
  EXPECT_TRUE(url) << "test address does not parse: " << text;
  return windowTarget(url, origin, flavor);
}

}  // namespace

TEST(WindowTarget, NoAddressOrAnEmptyOneIsBlank) {
  EXPECT_EQ(windowTarget(std::nullopt, practice, AppFlavor::client()), WindowTarget::blank);
  EXPECT_EQ(windowTarget(Url::parse(""), practice, AppFlavor::client()), WindowTarget::blank);
}

TEST(WindowTarget, ClassifiesEachKindOfAddress) {
  struct Row {
    const char* why;
    const char* url;
    WindowTarget client;
    WindowTarget admin;
  };
  // The port 4294967739 is 2^32 + 443. Squeezed into 32 bits it would come out as 443, the https
  // default, and the address would pass for the practice, so the rows expect web for the page and
  // unsupported for the blob. A blob is judged by the origin inside it, and scheme and host ignore
  // case while the page path does not.
  const Row rows[] = {
      {"blank document", "about:blank", WindowTarget::blank, WindowTarget::blank},
      {"blank with fragment", "about:blank#top", WindowTarget::blank, WindowTarget::blank},
      {"blank upper case with query", "ABOUT:BLANK?x", WindowTarget::blank, WindowTarget::blank},
      {"blank with query then fragment", "about:blank?a#b", WindowTarget::blank, WindowTarget::blank},
      {"srcdoc", "about:srcdoc", WindowTarget::unsupported, WindowTarget::unsupported},
      {"other about document", "about:config", WindowTarget::unsupported, WindowTarget::unsupported},
      {"blank with a longer name", "about:blankx", WindowTarget::unsupported, WindowTarget::unsupported},
      {"client home", "https://portal.example.org/portal", WindowTarget::appPage, WindowTarget::practiceSite},
      {"client page below home", "https://portal.example.org/portal/notes?tab=1", WindowTarget::appPage,
       WindowTarget::practiceSite},
      {"admin home", "https://portal.example.org/admin", WindowTarget::practiceSite, WindowTarget::appPage},
      {"shared sign-in page", "https://portal.example.org/signin", WindowTarget::appPage, WindowTarget::appPage},
      {"upper-case host, default port", "https://PORTAL.Example.ORG:443/portal", WindowTarget::appPage,
       WindowTarget::practiceSite},
      {"upper-case scheme", "HTTPS://portal.example.org/admin", WindowTarget::practiceSite, WindowTarget::appPage},
      {"practice page that is not the app's", "https://portal.example.org/pricing", WindowTarget::practiceSite,
       WindowTarget::practiceSite},
      {"practice root without path", "https://portal.example.org", WindowTarget::practiceSite,
       WindowTarget::practiceSite},
      {"page name in another case", "https://portal.example.org/Portal", WindowTarget::practiceSite,
       WindowTarget::practiceSite},
      {"page name as a prefix only", "https://portal.example.org/portalx", WindowTarget::practiceSite,
       WindowTarget::practiceSite},
      {"practice host over plain http", "http://portal.example.org/portal", WindowTarget::web, WindowTarget::web},
      {"practice host on another port", "https://portal.example.org:8443/portal", WindowTarget::web, WindowTarget::web},
      {"practice host with an unreadable port", "https://portal.example.org:4294967739/portal", WindowTarget::web,
       WindowTarget::web},
      {"another host", "https://example.com/portal", WindowTarget::web, WindowTarget::web},
      {"sub-domain of the practice", "https://x.portal.example.org/portal", WindowTarget::web, WindowTarget::web},
      {"http without a host", "https:///portal", WindowTarget::web, WindowTarget::web},
      {"practice blob", "blob:https://portal.example.org/0b1c-22", WindowTarget::practiceBlob,
       WindowTarget::practiceBlob},
      {"practice blob, upper-case scheme", "BLOB:https://Portal.example.org/0b1c", WindowTarget::practiceBlob,
       WindowTarget::practiceBlob},
      {"blob without an inner host", "blob:null/5f1d-9a", WindowTarget::unsupported, WindowTarget::unsupported},
      {"practice blob with an unreadable port", "blob:https://portal.example.org:4294967739/1",
       WindowTarget::unsupported, WindowTarget::unsupported},
      {"blob of another origin", "blob:https://example.com/5f1d", WindowTarget::unsupported, WindowTarget::unsupported},
      {"blob of the practice host over http", "blob:http://portal.example.org/5f1d", WindowTarget::unsupported,
       WindowTarget::unsupported},
      {"blob with nothing inside", "blob:", WindowTarget::unsupported, WindowTarget::unsupported},
      {"blob with an unparsable inside", "blob::x", WindowTarget::unsupported, WindowTarget::unsupported},
      {"mail", "mailto:care@portal.example.org", WindowTarget::handoff, WindowTarget::handoff},
      {"mail in upper case", "MAILTO:care@portal.example.org", WindowTarget::handoff, WindowTarget::handoff},
      {"phone", "tel:+15550100", WindowTarget::handoff, WindowTarget::handoff},
      {"messages", "sms:+15550100", WindowTarget::handoff, WindowTarget::handoff},
      {"video call app", "facetime:+15550100", WindowTarget::unsupported, WindowTarget::unsupported},
      {"file", "file:///etc/hosts", WindowTarget::unsupported, WindowTarget::unsupported},
      {"data", "data:text/html,hi", WindowTarget::unsupported, WindowTarget::unsupported},
      {"javascript", "javascript:alert(1)", WindowTarget::unsupported, WindowTarget::unsupported},
      {"relative path without scheme", "/portal", WindowTarget::unsupported, WindowTarget::unsupported},
  };
  // Each address goes through both flavors: /portal is an app page for the client and merely a
  // practice page for the admin app, /admin is the reverse, and /signin is an app page in both.
  for (const auto& row : rows) {
    EXPECT_EQ(targetOf(row.url, AppFlavor::client()), row.client) << row.why << ": " << row.url;
    EXPECT_EQ(targetOf(row.url, AppFlavor::admin()), row.admin) << row.why << ": " << row.url;
  }
}

TEST(WindowTarget, PracticeOnAnExplicitPortKeepsThatPort) {
  EXPECT_EQ(targetOf("https://portal.example.org:8443/portal", AppFlavor::client(), practiceWithPort),
            WindowTarget::appPage);
  // Without a port the address means 443, which is not this practice's 8443, so it counts as an
  // ordinary web address even though the host is the same.
  EXPECT_EQ(targetOf("https://portal.example.org/portal", AppFlavor::client(), practiceWithPort), WindowTarget::web);
  EXPECT_EQ(targetOf("blob:https://portal.example.org:8443/1", AppFlavor::client(), practiceWithPort),
            WindowTarget::practiceBlob);
}

TEST(WindowTarget, HandoffSchemes) {
  struct Row {
    const char* url;
    bool handoff;
  };
  // The whole scheme is compared without regard to case, so "smsto" does not pass as "sms".
  // "mailto" and "/mailto" have no colon and thus no scheme at all.
  const Row rows[] = {
      {"mailto:a@b.org", true}, {"MailTo:a@b.org", true},  {"TEL:1", true},    {"sms:1", true},
      {"smsto:1", false},       {"https://a.org/", false}, {"/mailto", false}, {"mailto", false},
  };
  for (const auto& row : rows) EXPECT_EQ(isHandoff(*Url::parse(row.url)), row.handoff) << row.url;
}

TEST(WindowTarget, OnlyExternalTargetsGoToTheSystemAndNeverWhileLocked) {
  for (auto target : allTargets) {
    const bool external =
        target == WindowTarget::practiceSite || target == WindowTarget::web || target == WindowTarget::handoff;
    EXPECT_EQ(handsToSystem(target, false), external) << testing::PrintToString(target);
    EXPECT_FALSE(handsToSystem(target, true)) << testing::PrintToString(target);
  }
}

TEST(NewWindowDecision, FollowsTheTableForEveryTarget) {
  using D = WindowDecision;
  // Expected answers while unlocked. The practice opener has one column because a click makes no
  // difference to it; another opener has two because without a click it is refused everything.
  struct Row {
    WindowTarget target;
    D practiceOpener;
    D otherClicked;
    D otherNotClicked;
  };
  // For another opener a click can send an address to the system but opens nothing inside the app:
  // appPage changes from openInApp to openInSystem, and blank and practiceBlob are refused.
  const Row rows[] = {
      {WindowTarget::blank, D::openInApp, D::refuse, D::refuse},
      {WindowTarget::appPage, D::openInApp, D::openInSystem, D::refuse},
      {WindowTarget::practiceBlob, D::openInApp, D::refuse, D::refuse},
      {WindowTarget::practiceSite, D::openInSystem, D::openInSystem, D::refuse},
      {WindowTarget::web, D::openInSystem, D::openInSystem, D::refuse},
      {WindowTarget::handoff, D::openInSystem, D::openInSystem, D::refuse},
      {WindowTarget::unsupported, D::refuse, D::refuse, D::refuse},
  };
  for (const auto& row : rows) {
    const auto name = testing::PrintToString(row.target);
    // After the target the arguments are: opened by the practice, clicked, locked.
    EXPECT_EQ(newWindowDecision(row.target, true, true, false), row.practiceOpener) << name << " practice, clicked";
    EXPECT_EQ(newWindowDecision(row.target, true, false, false), row.practiceOpener) << name << " practice, script";
    EXPECT_EQ(newWindowDecision(row.target, false, true, false), row.otherClicked) << name << " other, clicked";
    EXPECT_EQ(newWindowDecision(row.target, false, false, false), row.otherNotClicked) << name << " other, script";
    // With the lock on, all four pairs of opener and click must refuse, even for targets the table
    // allows.
    for (bool opener : {false, true}) {
      for (bool clicked : {false, true}) {
        EXPECT_EQ(newWindowDecision(row.target, opener, clicked, true), D::refuse) << name << " locked";
      }
    }
  }
}

TEST(ChildWindow, KeepsOnlyBlankDocumentsAndPracticeBlobs) {
  for (auto target : allTargets) {
    // Not even an appPage is kept in a child window.
    const bool shows = target == WindowTarget::blank || target == WindowTarget::practiceBlob;
    EXPECT_EQ(childWindowShows(target), shows) << testing::PrintToString(target);
  }
}

TEST(ChildWindow, ClosesOnlyWhenEmptyAndNotClicked) {
  EXPECT_FALSE(childWindowCloses(WindowTarget::blank, true)) << "a click never closes";
  EXPECT_FALSE(childWindowCloses(std::nullopt, true)) << "a click never closes";
  EXPECT_TRUE(childWindowCloses(std::nullopt, false)) << "showing nothing";
  EXPECT_TRUE(childWindowCloses(WindowTarget::blank, false)) << "showing a blank document";
  for (auto target : allTargets) {
    // Blank is the one target that closes without a click, as checked above; the other six must
    // keep the window.
    if (target == WindowTarget::blank) continue;
    EXPECT_FALSE(childWindowCloses(target, false)) << testing::PrintToString(target) << " is something to keep";
  }
}

TEST(ChildWindow, SizeIsRequestedRaisedToTheMinimumAndCappedByTheScreen) {
  // Neither value is a usable size: in a request both fall back to the default, and as a screen
  // size neither caps.
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* why;
    std::optional<double> width, height;
    double screenWidth, screenHeight;
    Size expected;
  };
  // Width and height are worked out separately. A missing, zero, negative or non-finite request
  // becomes 1000 or 800, anything smaller than 420 by 360 is raised to that, and the screen caps
  // last. That order shows in the small-screen row: 300 rises to 420 and is then cut to 400, and
  // 300 rises to 360 and is cut back to 300. A screen size that is zero, negative or non-finite
  // does not cap.
  const Row rows[] = {
      {"narrow request, no height", 300, std::nullopt, 1440, 900, {420, 800}},
      {"larger than the screen", 3000, 2000, 1440, 900, {1440, 900}},
      {"negative width", -5, 500, 1440, 900, {1000, 500}},
      {"no screen size", std::nullopt, std::nullopt, 0, 0, {1000, 800}},
      {"nothing requested", std::nullopt, std::nullopt, 1440, 900, {1000, 800}},
      {"zero request", 0, 0, 1440, 900, {1000, 800}},
      {"non-finite requests", nan, inf, 1440, 900, {1000, 800}},
      {"exactly the minimum", 420, 360, 1440, 900, {420, 360}},
      {"just under the minimum", 419.5, 359, 1440, 900, {420, 360}},
      {"fits as asked", 640, 480, 1440, 900, {640, 480}},
      {"screen smaller than the minimum", 300, 300, 400, 300, {400, 300}},
      {"unusable screens do not cap", 5000, 5000, nan, -1, {5000, 5000}},
      {"infinite screen does not cap", 5000, 5000, inf, inf, {5000, 5000}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(childWindowSize(row.width, row.height, row.screenWidth, row.screenHeight), row.expected) << row.why;
  }
}

TEST(DownloadDecision, FollowsTheTableForEveryTarget) {
  using D = DownloadDecision;
  struct Row {
    WindowTarget target;
    // A foreign blob classifies as unsupported, so the target alone does not tell that it is a
    // blob.
    bool isBlob;
    D notAsked;
    D asked;
  };
  // For blank, web, handoff and unsupported the blob flag decides and asking for a download
  // changes nothing. For the three practice targets it is the reverse: the flag is ignored and the
  // request decides. Without a request a practice blob is shown in the app, while pages go to the
  // ordinary navigation rule.
  const Row rows[] = {
      {WindowTarget::blank, false, D::navigationRule, D::navigationRule},
      {WindowTarget::web, false, D::navigationRule, D::navigationRule},
      {WindowTarget::handoff, false, D::navigationRule, D::navigationRule},
      {WindowTarget::unsupported, false, D::navigationRule, D::navigationRule},
      {WindowTarget::blank, true, D::refuse, D::refuse},
      {WindowTarget::web, true, D::refuse, D::refuse},
      {WindowTarget::handoff, true, D::refuse, D::refuse},
      {WindowTarget::unsupported, true, D::refuse, D::refuse},
      {WindowTarget::appPage, false, D::navigationRule, D::download},
      {WindowTarget::appPage, true, D::navigationRule, D::download},
      {WindowTarget::practiceSite, false, D::navigationRule, D::download},
      {WindowTarget::practiceSite, true, D::navigationRule, D::download},
      {WindowTarget::practiceBlob, false, D::showInApp, D::download},
      {WindowTarget::practiceBlob, true, D::showInApp, D::download},
  };
  for (const auto& row : rows) {
    const auto name = testing::PrintToString(row.target) + (row.isBlob ? " blob" : "");
    EXPECT_EQ(downloadDecision(row.target, row.isBlob, false), row.notAsked) << name;
    EXPECT_EQ(downloadDecision(row.target, row.isBlob, true), row.asked) << name << " with download asked";
  }
}

TEST(ResponseDecision, DownloadsOnlyPracticeMainFramesThatCannotShow) {
  for (auto target : allTargets) {
    const auto name = testing::PrintToString(target);
    const bool ofPractice =
        target == WindowTarget::appPage || target == WindowTarget::practiceBlob || target == WindowTarget::practiceSite;
    // Arguments after the target: main frame, then whether the response can be shown. What can be
    // shown is shown, for each target and in either kind of frame.
    EXPECT_EQ(responseDecision(target, true, true), ResponseDecision::show) << name;
    EXPECT_EQ(responseDecision(target, false, true), ResponseDecision::show) << name;
    // Only here does the target matter: content from the practice becomes a download, the rest is
    // refused.
    EXPECT_EQ(responseDecision(target, true, false), ofPractice ? ResponseDecision::download : ResponseDecision::refuse)
        << name << " main frame";
    // A subframe does not start a download, not even for the practice.
    EXPECT_EQ(responseDecision(target, false, false), ResponseDecision::refuse) << name << " subframe";
  }
}

TEST(SignedInAppPage, HomeAndBelowOnThePracticeOnly) {
  struct Row {
    std::optional<std::string_view> path;
    bool onPractice;
    bool expected;
  };
  // A path matches when it is the home path itself or continues it with a slash, so "/portal/"
  // passes and "/portalx" does not. Case counts, and a missing path or another site fails.
  // "/signin" is an app page for WindowTarget but not a signed-in one.
  const Row rows[] = {
      {"/portal", true, true},   {"/portal/", true, true},    {"/portal/notes/1", true, true},
      {"/signin", true, false},  {"/checkout", true, false},  {"/account-deleted", true, false},
      {"/portalx", true, false}, {"/Portal", true, false},    {"", true, false},
      {"/portal", false, false}, {std::nullopt, true, false}, {"/", true, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(showsSignedInAppPage(row.path, row.onPractice, "/portal"), row.expected)
        << row.path.value_or("(none)") << (row.onPractice ? " on practice" : " elsewhere");
  }
  EXPECT_TRUE(showsSignedInAppPage("/admin/queue", true, AppFlavor::admin().homePath));
}

TEST(ChildWindowTitle, ThePagesTitleTrimmedElseTheAppsNameAndAlwaysItWhileLocked) {
  struct Case {
    std::optional<std::string> page;
    bool locked;
    std::string title;
  };
  const Case cases[] = {
      {"Visit summary", false, "Visit summary"},
      {"  Visit summary\n", false, "Visit summary"},
      {"Visit summary", true, "Quellmoor"},
      {std::nullopt, false, "Quellmoor"},
      {"", false, "Quellmoor"},
      {" \t ", false, "Quellmoor"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(childWindowTitle(row.page, row.locked, "Quellmoor"), row.title) << row.page.value_or("(none)");
  }
}
