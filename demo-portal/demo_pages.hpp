#pragma once
// The demo practice site's pages: plain HTML with one shared script that
// posts on the app's channels and reports what happened to the server.
#include <string>
#include <string_view>

namespace qlm::demo {

inline constexpr std::string_view practiceHost = "portal.quellmoor.localhost";
// A second origin on the same server, for cross-origin frames.
inline constexpr std::string_view elsewhereHost = "elsewhere.quellmoor.localhost";

struct SiteAddress {
  int port;
  std::string origin(std::string_view host) const;
};

std::string portalPage(const SiteAddress& site);  // the client's home, every channel and feature
std::string adminPage(const SiteAddress& site);   // the staff console's home
std::string signInPage();
// The console's video visit: a box the app's pane covers, and its controls.
std::string consolePaneSection();
// On the video rooms' host (port 443): a demo room, and the account sign-in
// that a room's pop-up goes through and comes back from.
std::string videoRoomPage();
std::string accountSignInPage();
std::string helpPage();
std::string crisisSupportPage();
std::string practiceInfoPage();                        // a practice page that is no app page
std::string framePage();                               // loaded in iframes, posts like the top page
std::string bridgeCheckPage(const SiteAddress& site);  // runs the bridge probes by itself
std::string bridgeCheckFramePage();
std::string staleOpenerPage();
std::string stalePopupPage(const SiteAddress& site);
std::string demoScript(bool reportLoads = false);  // /demo.js; every page reports its load when true
// The end-to-end test's pages (<home>/e2e...). The page reads what to do from
// its query: mode=session|lock, frame=<origin of the cross-origin frame>,
// last=<the Dock target after which the page signs out>.
std::string e2ePage();
std::string e2eFramePage();          // a frame or child window: probes every channel once
std::string e2eSlowPage();           // served late, so a test can cancel the load
std::string e2eRoomPage();           // /room?e2e: a red room that starts its call and takes commands
std::string e2eAccountSignInPage();  // /account-signin?e2e: goes back to the room by itself

// Hostile pages (hostile_pages.cpp): what a page might try against the app.
std::string hostileBodiesPage();      // exotic bodies on every channel, a kept window with replaced builtins
std::string hostileKeptWindowPage();  // that window's next document
std::string hostileScript();          // the app's hostile end-to-end run (<home>/e2e?mode=hostile&frame=...)
std::string hostileAuthBody();        // the body of /hostile/auth's 401 answer
std::string hostileTopPage();         // a frame sending the main window elsewhere ten times
std::string hostileLinkFramePage();   // a frame that is one big link
std::string hostileLandedPage();      // where frames land; reports how

std::string htmlEscape(std::string_view text);

}  // namespace qlm::demo
