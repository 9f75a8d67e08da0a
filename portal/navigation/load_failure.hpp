#pragma once
// Telling a load that stopped (cancelled by the app, the page or the engine)
// from one that failed, the offline page test, and the lines each load event logs.
// Errors arrive in the platform's numbering: a backend maps its engine's
// errors onto these two domains.
#include "portal/core/url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// Engine codes (domain "WebKitErrorDomain") of a load that stopped: frame load
// interrupted by a policy change, and a load handed over to a plug-in.
inline constexpr std::array<long, 2> webKitStoppedLoadCodes{102, 204};

// True for a cancelled load ("NSURLErrorDomain" -999) and the engine's stop codes.
bool loadWasStopped(std::string_view domain, long code);

// The file URL is the offline page, however its path is spelled.
bool isOfflinePage(const Url& url, const std::optional<Url>& offlinePageURL);

enum class LoadPhase { navigation, provisionalNavigation };

// "navigation" or "provisional navigation".
std::string_view loadPhaseText(LoadPhase phase);

// Log lines, each starting "[qlm] "; the writer ends them with a line feed.
// The page's title is page content and stays out of the log.
std::string finishedLoadLogLine(const std::optional<Url>& loaded, bool childWindow);
std::string stoppedLoadLogLine(LoadPhase phase, std::string_view domain, long code);
std::string_view failedLoadLogLine(LoadPhase phase);
// Engine-given text (error domains) made safe for one log line: control bytes become "?".
std::string printableLogField(std::string_view text);

}  // namespace qlm
