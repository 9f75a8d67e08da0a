/*
 * Checks which errors count as a stopped load, which addresses count as the offline page, and the
 * exact wording of each log line. The tables lean on near misses, where one part of a match is
 * right and another wrong.
 */
#include "portal/navigation/load_failure.hpp"

#include <gtest/gtest.h>

using namespace qlm;

TEST(LoadFailure, StoppedLoadsAreCancellationsAndTheEngineStopCodes) {
  struct Row {
    const char* why;
    const char* domain;
    long code;
    bool stopped;
  };
  // The two domains are matched exactly and each has its own codes, so a code that means stopped
  // in one means nothing in the other: 102 under the network domain and -999 under the engine's
  // both come out as not stopped.
  const Row rows[] = {
      {"cancelled", "NSURLErrorDomain", -999, true},
      {"interrupted by a policy change", "WebKitErrorDomain", 102, true},
      {"handed to a plug-in", "WebKitErrorDomain", 204, true},
      {"host not found", "NSURLErrorDomain", -1003, false},
      {"offline", "NSURLErrorDomain", -1009, false},
      {"engine code of another kind", "WebKitErrorDomain", 101, false},
      {"cancel code in the engine's domain", "WebKitErrorDomain", -999, false},
      {"engine stop code in the network domain", "NSURLErrorDomain", 102, false},
      {"domain in another case", "nsurlerrordomain", -999, false},
      {"unknown domain", "WebKitNetworkError", 302, false},
  };
  for (const auto& row : rows) EXPECT_EQ(loadWasStopped(row.domain, row.code), row.stopped) << row.why;
}

TEST(LoadFailure, OfflinePageIsRecognisedByItsStandardizedPath) {
  const auto offline = Url::fileUrl("/opt/quellmoor/resources/offline.html");
  struct Row {
    const char* why;
    const char* url;
    bool offlinePage;
  };
  // Dot and parent segments are resolved before the comparison, and a fragment is not part of the
  // path. The https row has the right path but is not a file URL.
  const Row rows[] = {
      {"the page itself", "file:///opt/quellmoor/resources/offline.html", true},
      {"through a dot segment", "file:///opt/quellmoor/./resources/offline.html", true},
      {"through a parent segment", "file:///opt/quellmoor/bin/../resources/offline.html", true},
      {"with a fragment", "file:///opt/quellmoor/resources/offline.html#retry", true},
      {"another file", "file:///opt/quellmoor/resources/other.html", false},
      {"same path over https", "https://portal.example.org/opt/quellmoor/resources/offline.html", false},
      {"name only", "offline.html", false},
  };
  // A new row needs an address that parses, since the result is dereferenced directly.
  for (const auto& row : rows) EXPECT_EQ(isOfflinePage(*Url::parse(row.url), offline), row.offlinePage) << row.why;
  EXPECT_FALSE(isOfflinePage(*offline, std::nullopt)) << "a build without the page";
}

TEST(LoadFailure, LogLines) {
  EXPECT_EQ(stoppedLoadLogLine(LoadPhase::provisionalNavigation, "NSURLErrorDomain", -999),
            "[qlm] provisional navigation stopped (NSURLErrorDomain -999), staying on the page");
  EXPECT_EQ(stoppedLoadLogLine(LoadPhase::navigation, "WebKitErrorDomain", 102),
            "[qlm] navigation stopped (WebKitErrorDomain 102), staying on the page");
  // The line feed is byte 0x0a, below 0x20, so it becomes a single "?".
  EXPECT_EQ(stoppedLoadLogLine(LoadPhase::navigation, "Bad\nDomain", 1),
            "[qlm] navigation stopped (Bad?Domain 1), staying on the page")
      << "one line, whatever the engine says";
  EXPECT_EQ(failedLoadLogLine(LoadPhase::navigation), "[qlm] navigation failed, showing offline page");
  EXPECT_EQ(failedLoadLogLine(LoadPhase::provisionalNavigation),
            "[qlm] provisional navigation failed, showing offline page");

  EXPECT_EQ(finishedLoadLogLine(Url::parse("https://portal.example.org/portal"), false),
            "[qlm] loaded portal.example.org");
  EXPECT_EQ(finishedLoadLogLine(Url::parse("https://portal.example.org/portal"), true),
            "[qlm] loaded portal.example.org (child window)");
  EXPECT_EQ(finishedLoadLogLine(Url::parse("file:///opt/r/offline.html"), false), "[qlm] loaded ?")
      << "a file has no host";
  // A blank document has no host either, so the placeholder stands in and the suffix still
  // follows.
  EXPECT_EQ(finishedLoadLogLine(Url::parse("about:blank"), true), "[qlm] loaded ? (child window)");
  EXPECT_EQ(finishedLoadLogLine(std::nullopt, false), "[qlm] loaded ?");
}
