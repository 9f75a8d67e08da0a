#pragma once
// An origin as a comparable value: lower-cased scheme and host, the default
// port of http/https folded to 0. The app's one way of comparing origins.
#include "portal/core/url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlm {

struct MediaCaptureOrigin {
  std::string scheme;
  std::string host;
  int port = 0;

  MediaCaptureOrigin(std::string_view scheme, std::string_view host, int port);
  // Nothing when the URL lacks a scheme or a non-empty host, or has a port
  // that cannot be read.
  static std::optional<MediaCaptureOrigin> fromUrl(const Url& url);

  bool operator==(const MediaCaptureOrigin&) const = default;
};

std::string asciiLowercase(std::string_view text);

}  // namespace qlm
