#pragma once
// What the backend keeps between the engine's separate questions about one
// navigation, which it cannot otherwise tie together: the loads the app asked
// for itself, and how each let-through navigation was decided (as the main
// frame's or a frame's), so that its response can be decided consistently.
// Addresses are compared as the one URL type writes them.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qlm::linux_backend {

// A view forgets everything at once beyond this many: a page that starts
// navigations it never finishes cannot grow the sets.
inline constexpr std::size_t rememberedNavigationsMax = 64;

// The address in the URL type's spelling; unparsable text stays as it is.
std::string normalizedAddress(std::string_view uri);

// A set of addresses, each taken at most once however often it was added:
// the app's own loads, and the navigations the main frame's rules allowed.
class AppLoads {
 public:
  void add(std::string_view uri);
  // True once for an address the app asked for, however often it asked.
  bool take(std::string_view uri);
  std::size_t size() const { return addresses_.size(); }

 private:
  std::set<std::string> addresses_;
};

// The navigations let through, by how they were decided.
class DecidedNavigations {
 public:
  // `userGesture`: a user gesture started it (kept for frame decisions, which
  // the main frame's rules may have to decide again).
  void remember(std::string_view uri, bool asSubframe, bool userGesture = false);
  // Each remembered decision answers one response.
  bool takeAsMain(std::string_view uri);
  // Whether a user gesture started the one taken; none when none was remembered.
  std::optional<bool> takeAsSubframe(std::string_view uri);

 private:
  std::multiset<std::string> asMain_;
  std::multimap<std::string, bool> asSubframe_;
};

}  // namespace qlm::linux_backend
