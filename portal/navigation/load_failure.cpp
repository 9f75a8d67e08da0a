/*
 * Sorts load errors by domain and code, recognises the offline page by its path, and builds the
 * log lines for loads that finished, stopped or failed. A host or an error domain goes through
 * printableLogField before it joins a line.
 */
#include "portal/navigation/load_failure.hpp"

#include <algorithm>

namespace qlm {

namespace {

constexpr std::string_view urlDomain = "NSURLErrorDomain";
constexpr long urlCancelled = -999;
constexpr std::string_view webKitDomain = "WebKitErrorDomain";

}  // namespace

std::string printableLogField(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Without the unsigned cast a signed char from a UTF-8 sequence would be negative and pass the
    // < 0x20 test; as it is, bytes from 0x80 up stay.
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

bool loadWasStopped(std::string_view domain, long code) {
  if (domain == urlDomain) return code == urlCancelled;
  if (domain == webKitDomain) {
    return std::find(webKitStoppedLoadCodes.begin(), webKitStoppedLoadCodes.end(), code) !=
           webKitStoppedLoadCodes.end();
  }
  return false;
}

bool isOfflinePage(const Url& url, const std::optional<Url>& offlinePageURL) {
  if (!url.isFileUrl() || !offlinePageURL) return false;
  auto path = url.standardizedPath();
  auto offline = offlinePageURL->standardizedPath();
  // Two paths that both fail to standardize do not count as equal.
  return path && offline && *path == *offline;
}

std::string_view loadPhaseText(LoadPhase phase) {
  return phase == LoadPhase::navigation ? "navigation" : "provisional navigation";
}

std::string finishedLoadLogLine(const std::optional<Url>& loaded, bool childWindow) {
  std::optional<std::string> host = loaded ? loaded->host() : std::nullopt;
  // An empty host is logged as "?", like a missing one.
  if (host && host->empty()) host.reset();
  std::string line = "[qlm] loaded " + printableLogField(host.value_or("?"));
  if (childWindow) line += " (child window)";
  return line;
}

std::string stoppedLoadLogLine(LoadPhase phase, std::string_view domain, long code) {
  return "[qlm] " + std::string(loadPhaseText(phase)) + " stopped (" + printableLogField(domain) + " " +
         std::to_string(code) + "), staying on the page";
}

std::string_view failedLoadLogLine(LoadPhase phase) {
  return phase == LoadPhase::navigation ? "[qlm] navigation failed, showing offline page"
                                        : "[qlm] provisional navigation failed, showing offline page";
}

}  // namespace qlm
