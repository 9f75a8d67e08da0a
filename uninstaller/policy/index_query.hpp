#pragma once
// The three query shapes discovery asks the file index, read back into a
// value so that an index without a query language can answer them.
#include <optional>
#include <string>
#include <string_view>

namespace qlm::UninstallPolicy {

struct IndexQuery {
  enum class Kind { identifierEquals, identifierPrefix, bundleNamed };
  Kind kind = Kind::identifierEquals;
  std::string value;  // identifier, identifier prefix, or file name with ".app"
  bool operator==(const IndexQuery&) const = default;
};

// None for any text that is not exactly one of the shapes discovery writes.
std::optional<IndexQuery> parseIndexQuery(std::string_view query);
bool matchesIndexQuery(const IndexQuery& query, std::string_view bundleID, std::string_view fileName);

}  // namespace qlm::UninstallPolicy
