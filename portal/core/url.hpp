#pragma once
// The one URL value of the portal app. Everything that needs a scheme, host,
// port or path asks this type; nothing else parses addresses.
#include <boost/url/url.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace qlm {

class Url {
 public:
  // Any RFC 3986 URI reference (absolute or relative); nothing when it does not parse.
  static std::optional<Url> parse(std::string_view text);
  // A file URL for an absolute local path.
  static std::optional<Url> fileUrl(std::string_view absolutePath);
  // `reference` resolved against `base` (which must be absolute), made absolute.
  static std::optional<Url> resolve(std::string_view reference, const Url& base);

  // As written, without the ":"; nothing for a relative reference.
  std::optional<std::string> scheme() const;
  // The host as written; nothing when the URL has no authority.
  std::optional<std::string> host() const;
  // The explicit port; nothing when none is written or its digits overflow.
  std::optional<int> port() const;
  // A port is written after the host (":" alone does not count).
  bool hasExplicitPort() const;
  std::string absoluteString() const;
  // The path as the components give it, still percent-encoded.
  std::string percentEncodedPath() const;
  std::optional<std::string> query() const;     // percent-encoded, without "?"
  std::optional<std::string> fragment() const;  // percent-encoded, without "#"
  bool isFileUrl() const;
  // For a file URL: the decoded path with "." and ".." segments removed.
  std::optional<std::string> standardizedPath() const;

  bool operator==(const Url& other) const { return absoluteString() == other.absoluteString(); }

 private:
  explicit Url(boost::urls::url value) : value_(std::move(value)) {}
  boost::urls::url value_;
};

}  // namespace qlm
