/*
 * Wraps a Boost.URL value behind optionals and plain strings. An address enters through parse,
 * fileUrl or resolve, each of which gives nothing on bad input. The accessors copy their answers
 * out, so a result stays valid after the Url is gone.
 */
#include "portal/core/url.hpp"

#include <boost/url/parse.hpp>

#include <charconv>
#include <vector>

namespace qlm {

std::optional<Url> Url::parse(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return std::nullopt;
  // The parse result only points into the caller's text; building a url from it makes an owned
  // copy.
  return Url(boost::urls::url(*parsed));
}

std::optional<Url> Url::fileUrl(std::string_view absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/') return std::nullopt;
  boost::urls::url value;
  value.set_scheme("file");
  value.set_encoded_host("");
  // Takes the plain path and escapes it where needed, so a path that is already percent-encoded
  // would be encoded twice.
  value.set_path(absolutePath);
  return Url(std::move(value));
}

std::optional<Url> Url::resolve(std::string_view reference, const Url& base) {
  if (!base.value_.has_scheme()) return std::nullopt;
  auto ref = boost::urls::parse_uri_reference(reference);
  if (!ref) return std::nullopt;
  boost::urls::url out;
  if (!boost::urls::resolve(base.value_, *ref, out)) return std::nullopt;
  return Url(std::move(out));
}

std::optional<std::string> Url::scheme() const {
  if (!value_.has_scheme()) return std::nullopt;
  return std::string(value_.scheme());
}

std::optional<std::string> Url::host() const {
  if (!value_.has_authority()) return std::nullopt;
  return std::string(value_.encoded_host());
}

std::optional<int> Url::port() const {
  if (!value_.has_port() || value_.port().empty()) return std::nullopt;
  auto text = value_.port();
  int port = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Out-of-range digits such as 2147483648 end here. Leading zeros do not matter: "0443" reads as
  // 443.
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

bool Url::hasExplicitPort() const { return value_.has_port() && !value_.port().empty(); }

std::string Url::absoluteString() const { return std::string(value_.buffer()); }

std::string Url::percentEncodedPath() const { return std::string(value_.encoded_path()); }

std::optional<std::string> Url::query() const {
  if (!value_.has_query()) return std::nullopt;
  return std::string(value_.encoded_query());
}

std::optional<std::string> Url::fragment() const {
  if (!value_.has_fragment()) return std::nullopt;
  return std::string(value_.encoded_fragment());
}

bool Url::isFileUrl() const { return value_.scheme_id() == boost::urls::scheme::file; }

std::optional<std::string> Url::standardizedPath() const {
  if (!isFileUrl()) return std::nullopt;
  // Dot segments removed by hand: the library's own path normaliser leaves
  // stray bytes behind in this version.
  std::vector<std::string> parts;
  for (auto segment : boost::urls::url_view(value_).segments()) {
    if (segment == ".") continue;
    // Segments arrive decoded, so "%2e%2e" counts as ".." too. At the root there is nothing left
    // to remove and ".." has no effect.
    if (segment == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(segment);
  }
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

}  // namespace qlm
