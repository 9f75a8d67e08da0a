#include "portal/platform/linux/engine/engine_facts.hpp"

#include <gtest/gtest.h>

namespace qlm::gtk {
namespace {

struct RouteCase {
  const char* reason;
  UnknownFrameFacts facts;
  UnknownFrameRoute route;
};

TEST(UnknownFrameRoute, AppLoadsAndEmptyViewsTakeTheMainFrameRulesEverythingElseInAPageTheFrameRules) {
  const RouteCase cases[] = {
      {"a click no link note names may be an iframe's", {true, false, false, true}, UnknownFrameRoute::asSubframe},
      {"a user gesture without a link may make an iframe", {false, true, false, true}, UnknownFrameRoute::asSubframe},
      {"a click in an empty window", {true, true, false, false}, UnknownFrameRoute::asMainFrame},
      {"the app's own load of a page that shows one", {false, false, true, true}, UnknownFrameRoute::asMainFrame},
      {"the first load of an empty window", {false, false, false, false}, UnknownFrameRoute::asMainFrame},
      {"a script or an iframe of a shown page", {false, false, false, true}, UnknownFrameRoute::asSubframe},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(unknownFrameRoute(row.facts), row.route) << row.reason;
  }
}

struct ErrorCase {
  const char* reason;
  const char* domain;
  long code;
  bool timedOut;
  const char* expectedDomain;
  long expectedCode;
};

TEST(LoadErrorFromEngine, CancelsAndStopsKeepThePlatformNumberingOthersKeepTheirDomain) {
  const ErrorCase cases[] = {
      {"network cancel", "WebKitNetworkError", 302, false, "NSURLErrorDomain", -999},
      {"a load the app gave up on", "WebKitNetworkError", 302, true, "NSURLErrorDomain", -1001},
      {"GIO cancel", "g-io-error-quark", 19, false, "NSURLErrorDomain", -999},
      {"download cancelled", "WebKitDownloadError", 400, false, "NSURLErrorDomain", -999},
      {"interrupted by a policy change", "WebKitPolicyError", 102, false, "WebKitErrorDomain", 102},
      {"handed to a plug-in", "WebKitPluginError", 204, false, "WebKitErrorDomain", 204},
      {"transport failure", "WebKitNetworkError", 300, false, "WebKitNetworkError", 300},
      {"another policy error keeps its own code", "WebKitPolicyError", 101, false, "WebKitPolicyError", 101},
      {"a resolver error", "g-resolver-error-quark", 0, true, "g-resolver-error-quark", 0},
  };
  for (const auto& row : cases) {
    const LoadError error = loadErrorFromEngine(row.domain, row.code, row.timedOut);
    EXPECT_EQ(error.domain, row.expectedDomain) << row.reason;
    EXPECT_EQ(error.code, row.expectedCode) << row.reason;
  }
}

TEST(UnknownRequestingFrame, IsASubframeWhoseOriginMatchesNoOrigin) {
  const FrameInfo frame = unknownRequestingFrame();
  EXPECT_FALSE(frame.isMainFrame);
  EXPECT_TRUE(frame.securityOrigin.protocol.empty());
  EXPECT_TRUE(frame.securityOrigin.host.empty());
}

}  // namespace
}  // namespace qlm::gtk
