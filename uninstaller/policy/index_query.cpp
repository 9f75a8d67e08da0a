/*
 * Reads a query text back into a kind and a value, and tests one bundle against the result.
 * Parsing compares the fixed opening text exactly, spaces included, and takes the rest up to the
 * closing quote as the value. Matching is plain, case-sensitive comparison.
 */
#include "uninstaller/policy/index_query.hpp"

namespace qlm::UninstallPolicy {
namespace {

// The quoted value between `head` and the final "'", none when it holds a quote.
std::optional<std::string> quoted(std::string_view query, std::string_view head) {
  // Each `head` ends in a quote itself, so a query equal to it would pass the last test; the size
  // test stops that before the length below wraps around.
  if (query.substr(0, head.size()) != head || query.size() <= head.size() || query.back() != '\'') {
    return std::nullopt;
  }
  auto value = query.substr(head.size(), query.size() - head.size() - 1);
  if (value.empty() || value.find('\'') != std::string_view::npos) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<IndexQuery> parseIndexQuery(std::string_view query) {
  if (auto id = quoted(query, "kMDItemCFBundleIdentifier == '")) {
    // back() is valid here because quoted() never returns an empty value.
    if (id->back() != '*') return IndexQuery{IndexQuery::Kind::identifierEquals, *id};
    id->pop_back();
    // "com.a.*" becomes the prefix "com.a."; a lone "*" or a second star, as in "a*b*", is
    // refused.
    if (id->empty() || id->find('*') != std::string::npos) return std::nullopt;
    return IndexQuery{IndexQuery::Kind::identifierPrefix, *id};
  }
  if (auto name = quoted(query, "kMDItemContentType == 'com.apple.application-bundle' && kMDItemFSName == '")) {
    return IndexQuery{IndexQuery::Kind::bundleNamed, *name};
  }
  return std::nullopt;
}

bool matchesIndexQuery(const IndexQuery& query, std::string_view bundleID, std::string_view fileName) {
  switch (query.kind) {
    case IndexQuery::Kind::identifierEquals: return bundleID == query.value;
    // substr stops at the end of a shorter bundleID, which then compares unequal.
    case IndexQuery::Kind::identifierPrefix: return bundleID.substr(0, query.value.size()) == query.value;
    case IndexQuery::Kind::bundleNamed: return fileName == query.value;
  }
  return false;
}

}  // namespace qlm::UninstallPolicy
