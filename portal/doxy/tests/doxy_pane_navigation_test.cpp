/*
 * Pins the decisions on where a page may go: in the pane, in a sign-in pop-up and in a window that
 * a page asks for. Each table turns an address into a Url and compares the verdict; the pop-up
 * cases add the practice's origin and the window cases the opener's. The last tests cover the two
 * steps by which a sign-in leaves Doxy and comes back, and when the pane may stay alive. The
 * functions keep no state, so what a caller must remember between calls is passed in as a flag.
 */
#include "portal/doxy/doxy_pane_navigation.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace qlm;

namespace {
using enum DoxyPaneNavigation;

// The second host is in mixed case on purpose: addresses are matched in lower case, so the setting
// has to be folded as well.
const DoxyPaneSites sites{"doxy.example", {"accounts.signin.example", "Youtube.Signin.Example"}};
// Port 0 means the scheme's default port in these origins; the tests below expect 0 and an
// explicit 443 to count alike for https.
const MediaCaptureOrigin practice{"https", "portal.example.org", 0};
const MediaCaptureOrigin roomOrigin{"https", "clinic.doxy.example", 0};
const MediaCaptureOrigin googleOrigin{"https", "accounts.signin.example", 0};
const MediaCaptureOrigin providerOrigin{"https", "login.provider.example", 0};

// Null gives the "no URL" case. Other text must parse, so a mistyped address fails here instead of
// passing quietly in a row that expects a refusal.
std::optional<Url> url(const char* text) {
  if (!text) return std::nullopt;
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed;
}

// Shared by the tables that vary only the address; the frame kind and the sites are fixed in each
// test's loop.
struct Row {
  const char* url;
  DoxyPaneNavigation result;
  const char* why;
};
}  // namespace

// Scheme, host and port must all match, and the host must match in full: a name that merely ends
// in a sign-in host is another site.
TEST(IsGoogleSignIn, IsHttpsOnTheDefaultPortAtEitherHost) {
  EXPECT_TRUE(isGoogleSignIn(googleOrigin, sites));
  EXPECT_TRUE(isGoogleSignIn({"https", "youtube.signin.example", 443}, sites)) << "setting compared in lower case";
  EXPECT_FALSE(isGoogleSignIn({"http", "accounts.signin.example", 0}, sites));
  EXPECT_FALSE(isGoogleSignIn({"https", "accounts.signin.example", 8443}, sites));
  EXPECT_FALSE(isGoogleSignIn({"https", "evil.accounts.signin.example", 0}, sites)) << "no subdomains";
  EXPECT_FALSE(isGoogleSignIn({"https", "", 0}, DoxyPaneSites{"doxy.example", {"", ""}}));
}

// Three outcomes for a main frame: rooms and sign-in hosts stay, other http and https pages go to
// the browser, and the rest is refused. The blank document is the exception, allowed although it
// has no web origin.
TEST(DoxyPaneNavigation, PaneMainFrameStaysOnRoomsAndSignIn) {
  // A sign-in host or room on the wrong scheme or port is treated as an ordinary web page, hence
  // the browser and not a refusal. The address without a host does parse, so its refusal comes
  // from the navigation rule and not from the parser.
  const Row rows[] = {
      {"https://clinic.doxy.example/room", allow, "an HTTPS Doxy room"},
      {"https://doxy.example/", allow, "the Doxy domain itself"},
      {"https://accounts.signin.example/o/oauth2", allow, "the Google account host"},
      {"https://ACCOUNTS.signin.example/", allow, "the account host in upper case"},
      {"https://youtube.signin.example/signin", allow, "the second sign-in host"},
      {"http://accounts.signin.example/", openInBrowser, "the account host over HTTP"},
      {"https://accounts.signin.example:444/", openInBrowser, "the account host on another port"},
      {"https://doxy.example:8443/room", openInBrowser, "Doxy on another port is not a room"},
      {"https://news.example.net/", openInBrowser, "an HTTPS page elsewhere"},
      {"mailto:someone@example.org", refuse, "mailto"},
      {"about:blank#top", allow, "the blank document with a fragment"},
      {"ABOUT:BLANK?x", allow, "the blank document in upper case with a query"},
      {"about:srcdoc", refuse, "srcdoc is not for a main frame"},
      {"data:text/html,hi", refuse, "data in the main frame"},
      {"javascript:alert(1)", refuse, "script address"},
      {"file:///etc/hosts", refuse, "file"},
      {"https:///no-host", refuse, "no host, no origin"},
      {"/room", refuse, "relative address without a scheme"},
      {nullptr, refuse, "no URL"},
  };
  for (const auto& row : rows) EXPECT_EQ(doxyPaneNavigation(url(row.url), true, sites), row.result) << row.why;
}

// Frames inside a page are judged by kind of address, not by site, so a room can embed content
// from elsewhere. Nothing here goes to the browser: an address is loaded in its frame or refused.
TEST(DoxyPaneNavigation, PaneSubFramesMayLoadWebContentAndBlankDocuments) {
  const Row rows[] = {
      {"blob:https://clinic.doxy.example/6f1c", allow, "blob"},
      {"data:image/png;base64,AAAA", allow, "data"},
      {"DATA:text/plain,x", allow, "data in upper case"},
      {"https://cdn.example.net/player", allow, "any https frame"},
      {"http://cdn.example.net/player", allow, "any http frame"},
      {"about:srcdoc", allow, "srcdoc"},
      {"about:blank", allow, "blank"},
      {"About:Srcdoc#x", allow, "srcdoc in mixed case with a fragment"},
      {"about:config", refuse, "another about document"},
      {"file:///etc/hosts", refuse, "file"},
      {"mailto:someone@example.org", refuse, "mailto"},
      {"javascript:void(0)", refuse, "script address"},
      {nullptr, refuse, "no URL"},
  };
  for (const auto& row : rows) EXPECT_EQ(doxyPaneNavigation(url(row.url), false, sites), row.result) << row.why;
}

// Wider than the pane's rule, since a provider may send the user through hosts not known
// beforehand. The practice's origin must be tested before the general HTTPS rule, because its
// pages are HTTPS on the default port too and would otherwise be allowed.
TEST(DoxyPaneNavigation, SignInPopUpMayPassThroughAnyHttpsPage) {
  const Row rows[] = {
      {"https://login.provider.example/authorize", allow, "any HTTPS page on the default port"},
      {"https://clinic.doxy.example/room", allow, "a room"},
      {"https://accounts.signin.example/", allow, "the account host"},
      {"https://portal.example.org/admin", openInBrowser, "a page of the practice origin"},
      {"https://PORTAL.example.org:443/admin", openInBrowser, "the practice origin folded"},
      {"http://login.provider.example/", openInBrowser, "an HTTP page"},
      {"https://login.provider.example:8443/", openInBrowser, "HTTPS on another port"},
      {"about:blank", allow, "the blank document"},
      {"mailto:someone@example.org", refuse, "no origin: the pane's rule"},
      {nullptr, refuse, "no URL"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(doxySignInWindowNavigation(url(row.url), true, practice, sites), row.result) << row.why;
  }
  // The practice's origin is optional, and without it the same address loses its special
  // treatment.
  EXPECT_EQ(doxySignInWindowNavigation(url("https://portal.example.org/"), true, std::nullopt, sites), allow)
      << "without a practice origin it is just an HTTPS page";
  // The practice check is for main frames only, so the same address that goes to the browser above
  // may load in a sub-frame.
  EXPECT_EQ(doxySignInWindowNavigation(url("https://portal.example.org/"), false, practice, sites), allow)
      << "sub-frames follow the pane's sub-frame rule";
  EXPECT_EQ(doxySignInWindowNavigation(url("file:///tmp/x"), false, practice, sites), refuse);
}

// Outside a pop-up the opener is judged before the address: a stranger is refused even for a room
// that the pane itself could show. Inside a pop-up the opener does not decide, as the last row
// shows with that same stranger.
TEST(DoxyPaneNewWindow, OnlyRoomsAndSignInMayOpenWindowsOutsideAPopUp) {
  // Has its own row type because the verdict depends on who asks and from which kind of window,
  // not just on the address.
  struct OpenerRow {
    const char* url;
    MediaCaptureOrigin opener;
    bool fromSignIn;
    DoxyPaneNavigation result;
    const char* why;
  };
  const MediaCaptureOrigin stranger{"https", "ads.example.net", 0};
  // The same room address gives three results: refuse for a stranger, allow for a room, and
  // loadInPane from a pop-up, where the pane takes the room over. A missing address is allowed for
  // an accepted opener, as scripts often open a blank window and fill in its address later.
  const OpenerRow rows[] = {
      {nullptr, stranger, false, refuse, "another origin, no URL"},
      {"https://clinic.doxy.example/room", stranger, false, refuse, "another origin, a room URL"},
      {"https://accounts.signin.example/", stranger, false, refuse, "another origin, a sign-in URL"},
      {nullptr, {"https", "clinic.doxy.example", 8443}, false, refuse, "a Doxy host on another port"},
      {nullptr, roomOrigin, false, allow, "no URL from a room"},
      {"", roomOrigin, false, allow, "an empty URL from a room"},
      {"https://accounts.signin.example/o", roomOrigin, false, allow, "a room opens the sign-in"},
      {"https://clinic.doxy.example/room2", googleOrigin, false, allow, "sign-in opens a room"},
      {"https://news.example.net/", roomOrigin, false, openInBrowser, "a room opens another site"},
      {"mailto:someone@example.org", roomOrigin, false, refuse, "a room opens mail"},
      {"https://clinic.doxy.example/room", roomOrigin, false, allow, "not from a pop-up: never loadInPane"},
      {"https://clinic.doxy.example/room", providerOrigin, true, loadInPane, "a pop-up hands back to Doxy"},
      {"https://login.provider.example/next", providerOrigin, true, allow, "a pop-up opens another HTTPS page"},
      {"https://portal.example.org/admin", providerOrigin, true, openInBrowser, "a pop-up opens the practice"},
      {"http://login.provider.example/", providerOrigin, true, openInBrowser, "a pop-up opens an HTTP page"},
      {"mailto:someone@example.org", providerOrigin, true, refuse, "a pop-up opens mail"},
      {nullptr, stranger, true, allow, "a pop-up opens a blank window"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(doxyPaneNewWindow(url(row.url), row.opener, row.fromSignIn, practice, sites), row.result) << row.why;
  }
}

// Leaving means reaching an http or https page that is not a room. Blank and data documents do not
// count, so a pop-up that starts blank has not left yet.
TEST(DoxySignIn, LeavesDoxyForAnotherSiteAndIsHandedBackOnARoom) {
  struct LeftRow {
    const char* url;
    bool left;
    const char* why;
  };
  // Plain HTTP on a Doxy host counts as having left, because only HTTPS makes a room.
  const LeftRow left[] = {
      {"https://accounts.signin.example/", true, "the account host"},
      {"http://clinic.doxy.example/", true, "Doxy over HTTP is not a room"},
      {"https://clinic.doxy.example/room", false, "still a room"},
      {"about:blank", false, "no origin"},
      {"data:text/html,x", false, "no web origin"},
      {"ftp://files.example.net/", false, "neither http nor https"},
      {nullptr, false, "no URL"},
  };
  for (const auto& row : left) EXPECT_EQ(doxySignInLeftDoxy(url(row.url), sites.doxyDomain), row.left) << row.why;

  // The second argument is the caller's memory that the pop-up was away. A room alone proves
  // nothing, since a pop-up may open on one before the sign-in starts.
  EXPECT_TRUE(doxySignInHandedBack(url("https://clinic.doxy.example/room"), true, sites.doxyDomain));
  EXPECT_FALSE(doxySignInHandedBack(url("https://clinic.doxy.example/room"), false, sites.doxyDomain))
      << "a pop-up that never left Doxy has not finished a sign-in";
  EXPECT_FALSE(doxySignInHandedBack(url("https://accounts.signin.example/"), true, sites.doxyDomain));
  EXPECT_FALSE(doxySignInHandedBack(std::nullopt, true, sites.doxyDomain));
}

// Two conditions hold together: the page is on the practice's origin, and its path is the home
// path or lies below it.
TEST(DoxyPaneSurvives, OnlyOnTheConsolesSignedInPages) {
  struct SurviveRow {
    // Optional so that a page without a path can be told apart from one with a path outside the
    // console.
    std::optional<std::string> path;
    bool onPractice;
    bool survives;
    const char* why;
  };
  // A bare prefix test would accept /adminx; what follows the home path has to begin a new
  // segment, as in /admin/patients/3.
  const SurviveRow rows[] = {
      {"/admin", true, true, "the console"},
      {"/admin/patients/3", true, true, "below the console"},
      {"/adminx", true, false, "continues /admin with a letter"},
      {"/signin", true, false, "signed out"},
      {"/admin", false, false, "another origin or the offline page"},
      {std::nullopt, true, false, "no path"},
  };
  for (const auto& row : rows) {
    // An optional string does not convert to an optional view by itself in the way wanted here, so
    // it is built by hand. The view borrows from the row, which outlives the call.
    std::optional<std::string_view> path;
    if (row.path) path = *row.path;
    EXPECT_EQ(doxyPaneSurvives(path, row.onPractice, "/admin"), row.survives) << row.why;
  }
}
