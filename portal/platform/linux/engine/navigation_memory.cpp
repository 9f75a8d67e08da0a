#include "portal/platform/linux/engine/navigation_memory.hpp"

#include "portal/core/url.hpp"

namespace qlm::linux_backend {

namespace {
bool takeOne(std::multiset<std::string>& set, std::string_view uri) {
  auto found = set.find(normalizedAddress(uri));
  if (found == set.end()) return false;
  set.erase(found);
  return true;
}
}  // namespace

std::string normalizedAddress(std::string_view uri) {
  auto url = Url::parse(uri);
  return url ? url->absoluteString() : std::string(uri);
}

void AppLoads::add(std::string_view uri) {
  if (addresses_.size() >= rememberedNavigationsMax) addresses_.clear();
  addresses_.insert(normalizedAddress(uri));
}

bool AppLoads::take(std::string_view uri) { return addresses_.erase(normalizedAddress(uri)) > 0; }

void DecidedNavigations::remember(std::string_view uri, bool asSubframe, bool userGesture) {
  if (asSubframe) {
    if (asSubframe_.size() >= rememberedNavigationsMax) asSubframe_.clear();
    asSubframe_.emplace(normalizedAddress(uri), userGesture);
    return;
  }
  if (asMain_.size() >= rememberedNavigationsMax) asMain_.clear();
  asMain_.insert(normalizedAddress(uri));
}

bool DecidedNavigations::takeAsMain(std::string_view uri) { return takeOne(asMain_, uri); }

std::optional<bool> DecidedNavigations::takeAsSubframe(std::string_view uri) {
  auto found = asSubframe_.lower_bound(normalizedAddress(uri));  // the oldest of that address
  if (found == asSubframe_.end() || found->first != normalizedAddress(uri)) return std::nullopt;
  const bool gesture = found->second;
  asSubframe_.erase(found);
  return gesture;
}

}  // namespace qlm::linux_backend
