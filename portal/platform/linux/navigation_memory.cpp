/*
 * Matches addresses between navigation callbacks by their normalized text, which both the storing
 * and the taking side use. AppLoads holds a set, so repeated adds are used up by one take;
 * DecidedNavigations holds multisets, so two remembered decisions allow two takes.
 */
#include "portal/platform/linux/navigation_memory.hpp"

#include "portal/core/url.hpp"

namespace qlm::linux_backend {

namespace {
bool takeOne(std::multiset<std::string>& set, std::string_view uri) {
  auto found = set.find(normalizedAddress(uri));
  if (found == set.end()) return false;
  // Erasing by iterator removes one entry; erasing by key would drop all equal ones.
  set.erase(found);
  return true;
}
}  // namespace

std::string normalizedAddress(std::string_view uri) {
  auto url = Url::parse(uri);
  return url ? url->absoluteString() : std::string(uri);
}

void AppLoads::add(std::string_view uri) {
  // The 65th address clears the 64 before it and is then stored alone.
  if (addresses_.size() >= rememberedNavigationsMax) addresses_.clear();
  addresses_.insert(normalizedAddress(uri));
}

bool AppLoads::take(std::string_view uri) { return addresses_.erase(normalizedAddress(uri)) > 0; }

void DecidedNavigations::remember(std::string_view uri, bool asSubframe) {
  auto& set = asSubframe ? asSubframe_ : asMain_;
  if (set.size() >= rememberedNavigationsMax) set.clear();
  set.insert(normalizedAddress(uri));
}

bool DecidedNavigations::takeAsMain(std::string_view uri) { return takeOne(asMain_, uri); }
bool DecidedNavigations::takeAsSubframe(std::string_view uri) { return takeOne(asSubframe_, uri); }

}  // namespace qlm::linux_backend
