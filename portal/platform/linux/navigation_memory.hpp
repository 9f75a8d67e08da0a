#pragma once
// What the backend keeps between the engine's separate questions about one
// navigation, which it cannot otherwise tie together: the loads the app asked
// for itself, and how each let-through navigation was decided (as the main
// frame's or a frame's), so that its response can be decided consistently.
// Addresses are compared as the one URL type writes them.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace qlm::linux_backend {

// A view forgets everything at once beyond this many: a page that starts
// navigations it never finishes cannot grow the sets.
inline constexpr std::size_t rememberedNavigationsMax = 64;

// The address in the URL type's spelling; unparsable text stays as it is.
std::string normalizedAddress(std::string_view uri);

// The addresses the app itself asked the view to load.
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
  void remember(std::string_view uri, bool asSubframe);
  // Each remembered decision answers one response.
  bool takeAsMain(std::string_view uri);
  bool takeAsSubframe(std::string_view uri);

 private:
  std::multiset<std::string> asMain_;
  std::multiset<std::string> asSubframe_;
};

}  // namespace qlm::linux_backend
