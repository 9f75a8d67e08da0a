/*
 * Pins how address text becomes a comparable origin and which pages count as an app flavour's own.
 * The origin rules and the path rules are first tested apart, then together through isOwnPage,
 * which needs both to hold. makeAppValues is checked next for what it derives from a site address
 * and for the addresses it refuses. The last tests fix exact strings and colours, so a changed
 * user-agent token fails here.
 */
#include "portal/core/app_flavor.hpp"
#include "portal/core/media_capture_origin.hpp"
#include "portal/core/site_values.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {
// Text that does not parse and a parsed address without an origin both come back empty, so a test
// cannot tell from the result which step refused.
std::optional<MediaCaptureOrigin> originOf(const char* text) {
  auto url = Url::parse(text);
  return url ? MediaCaptureOrigin::fromUrl(*url) : std::nullopt;
}
}  // namespace

TEST(MediaCaptureOrigin, NormalisesCaseAndDefaultPorts) {
  // Scheme and host are folded to lower case, and 443 under https is stored as 0, the value that
  // stands for the scheme's default port.
  EXPECT_EQ(MediaCaptureOrigin("HTTPS", "Portal.Example.ORG", 443),
            MediaCaptureOrigin("https", "portal.example.org", 0));
  // The default belongs to the scheme: 443 under http and 80 under https stay as given, and only
  // the matching pair turns into 0.
  EXPECT_EQ(MediaCaptureOrigin("http", "a.org", 443).port, 443);
  EXPECT_EQ(MediaCaptureOrigin("https", "a.org", 80).port, 80);
  EXPECT_EQ(MediaCaptureOrigin("http", "a.org", 80).port, 0);
  EXPECT_EQ(originOf("HTTPS://A.org:443/x"), originOf("https://a.org/y"));
  EXPECT_NE(originOf("http://a.org/"), originOf("https://a.org/"));
  EXPECT_EQ(originOf("https://a.org:/x"), originOf("https://a.org/")) << "an empty port is the default";
  EXPECT_EQ(originOf("https://a.org:0443/"), originOf("https://a.org/")) << "leading zeros";
  EXPECT_EQ(originOf("https://a.org:65536/")->port, 65536) << "kept, never folded";
}

TEST(MediaCaptureOrigin, AddressesWithoutAHostOrAReadablePortHaveNoOrigin) {
  // The first four have no host. 4294967739 is 2^32 + 443, so cutting it to 32 bits would give 443
  // and pass for the default port; the twenty-digit port does not even fit in 64 bits.
  for (const char* text : {"mailto:a@b.org", "about:blank", "file:///etc/hosts", "/relative",
                           "https://a.org:4294967739/", "https://a.org:99999999999999999999/"}) {
    EXPECT_FALSE(originOf(text)) << text;
  }
}

TEST(AppFlavor, OwnPages) {
  struct Row {
    const AppFlavor& flavor;
    const char* path;
    bool own;
  };
  // A prefix matches only up to a segment boundary: "/portal/notes" is under "/portal", "/portalx"
  // is not. showsPage takes a bare path, so a query left on it makes the page foreign. Each
  // flavour refuses the other's home, while "/signin/reset" belongs to both.
  const Row rows[] = {
      {AppFlavor::client(), "/portal", true},
      {AppFlavor::client(), "/portal/", true},
      {AppFlavor::client(), "/portal/notes", true},
      {AppFlavor::client(), "/portalx", false},
      {AppFlavor::client(), "/Portal", false},
      {AppFlavor::client(), "/signin/reset", true},
      {AppFlavor::admin(), "/signin/reset", true},
      {AppFlavor::client(), "/admin", false},
      {AppFlavor::admin(), "/portal", false},
      {AppFlavor::client(), "/portal?tab=x", false},
      {AppFlavor::client(), "", false},
      {AppFlavor::client(), "/account-deleted", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.flavor.showsPage(row.path), row.own) << row.flavor.id << " " << row.path;
  }
  EXPECT_EQ(AppFlavor::client(), AppFlavor::client());
  EXPECT_NE(AppFlavor::client(), AppFlavor::admin());
}

TEST(AppFlavor, PathsAServerMayReadAsAnotherAreNoOwnPage) {
  struct Row {
    const char* path;
    bool own;
    const char* why;
  };
  // The raw text of the refused rows begins with "/portal/", yet a server that decodes
  // "/portal/..%2fpractice-info" and resolves the dots arrives at "/practice-info", outside the
  // client's pages. What is refused is a whole segment of one or two dots, plain or encoded; dots
  // that are part of a longer name are kept.
  const Row rows[] = {
      {"/portal/..%2fpractice-info", false, "an encoded slash a server may decode"},
      {"/portal/..%2Fpractice-info", false, "in either case"},
      {"/portal/%2e%2e/practice-info", false, "an encoded dot segment"},
      {"/portal/.%2E/practice-info", false, "half encoded"},
      {"/portal/../practice-info", false, "a plain dot segment"},
      {"/portal/./notes", false, "a single dot segment"},
      {"/portal/..%5cpractice-info", false, "an encoded backslash"},
      {"/portal/..\\practice-info", false, "a backslash"},
      {"/portal/notes%2", true, "a cut-off escape is no separator"},
      {"/portal/notes%20x", true, "other escapes stay as today"},
      {"/portal/...", true, "three dots are a name"},
      {"/portal/.well", true, "a name beginning with a dot"},
      {"/portal/a%2e", true, "a dot at the end of a name"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AppFlavor::client().showsPage(row.path), row.own) << row.path << ": " << row.why;
  }
}

TEST(SiteValues, AnOwnPageNeedsThePracticeOriginAndAnOwnPath) {
  const MediaCaptureOrigin practice("https", "portal.example.org", 0);
  struct Row {
    const char* url;
    bool own;
    const char* why;
  };
  // Rows with an own path fail on scheme, port or host, and rows on the right origin fail on the
  // path, so dropping either half of the check breaks a row.
  const Row rows[] = {
      {"https://portal.example.org/portal/notes", true, "own path on the practice"},
      {"HTTPS://Portal.Example.org:443/portal", true, "case and the default port do not matter"},
      {"http://portal.example.org/portal", false, "plain http is another origin"},
      {"https://portal.example.org:8443/portal", false, "another port is another origin"},
      {"https://evil.example/portal", false, "an own path on another host"},
      {"https://portal.example.org/about", false, "the practice's site, not an app page"},
      {"https://portal.example.org/Portal", false, "paths are case-sensitive"},
  };
  for (const auto& row : rows) {
    // The parsed address is dereferenced directly, so each row needs text that parses.
    EXPECT_EQ(isOwnPage(*Url::parse(row.url), practice, AppFlavor::client()), row.own) << row.why;
  }
}

TEST(SiteValues, StartUpNeedsAnHttpsOrigin) {
  auto ok = makeAppValues("https://Portal.Example.org", AppFlavor::admin(), "/opt/r/offline.html");
  // Must stop the test here, because std::get throws when the variant holds the error instead.
  ASSERT_TRUE(std::holds_alternative<AppValues>(ok));
  const auto& values = std::get<AppValues>(ok);
  // The home address keeps the host's case as given while the origin is folded, so sites are
  // compared by origin and not by address text.
  EXPECT_EQ(values.homeURL.absoluteString(), "https://Portal.Example.org/admin");
  EXPECT_EQ(values.practiceOrigin, MediaCaptureOrigin("https", "portal.example.org", 0));
  EXPECT_EQ(values.offlinePageURL->absoluteString(), "file:///opt/r/offline.html");
  EXPECT_EQ(values.reminderHandlerName, "qlmReminders");
  EXPECT_EQ(values.reminderOpenEvent, "qlm-desktop-reminder-open");

  // In order: wrong scheme, no scheme (it reads as a relative path), two empty hosts, and text
  // that is no URI reference.
  for (const char* bad : {"http://portal.example.org", "portal.example.org", "https://", "https:///x", "::"}) {
    EXPECT_TRUE(std::holds_alternative<StartUpError>(makeAppValues(bad, AppFlavor::client(), std::nullopt))) << bad;
  }
  // The offline page is optional: start-up succeeds without one and the field stays empty.
  EXPECT_FALSE(std::get<AppValues>(makeAppValues("https://a.org", AppFlavor::client(), std::nullopt)).offlinePageURL);
}

TEST(SiteValues, PasskeyTokens) {
  EXPECT_EQ(passkeyRelyingParty("www.example.org"), "example.org");
  EXPECT_EQ(passkeyRelyingParty("WWW.example.org"), "WWW.example.org");
  EXPECT_EQ(passkeyRelyingParty("example.org"), "example.org");
  EXPECT_EQ(passkeyUserAgentSuffix({"applinks:example.org"}, "example.org"), "");
  EXPECT_EQ(passkeyUserAgentSuffix({"applinks:x", "webcredentials:example.org"}, "example.org"), " QLMPasskeys/1");
  EXPECT_EQ(passkeyUserAgentSuffix({"webcredentials:other.org"}, "example.org"), "");
  EXPECT_EQ(passkeyUserAgentSuffix({"webcredentials:www.example.org"}, "example.org"), "");
}

TEST(SiteValues, UserAgentPerFlavor) {
  EXPECT_EQ(composeUserAgent("Engine/1", AppFlavor::client(), {}, "a.org"),
            "Engine/1 QLMDesktop/2.0.5 (client) QLMReminderKinds/3 QLMDeviceGrant/1 QLMGrantPending/1");
  EXPECT_EQ(composeUserAgent("", AppFlavor::admin(), {"webcredentials:a.org"}, "www.a.org"),
            " QLMDesktop/2.0.5 (admin) QLMPasskeys/1");
}

TEST(SiteValues, LinkAndBackground) {
  EXPECT_EQ(practiceWebsiteLink(""), "https://");
  EXPECT_EQ(practiceWebsiteLink("a.org"), "https://a.org");
  auto dark = launchBackground(true);
  // Channels run from 0 to 1; the divisor is 255.0 because 16 / 255 in integers would be 0.
  EXPECT_DOUBLE_EQ(dark.red, 16 / 255.0);
  EXPECT_DOUBLE_EQ(dark.green, 26 / 255.0);
  EXPECT_DOUBLE_EQ(dark.blue, 44 / 255.0);
  EXPECT_DOUBLE_EQ(launchBackground(false).red, 109 / 255.0);
}
