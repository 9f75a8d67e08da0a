/*
 * Reduces a scheme, host and port to one normal form, so that plain member equality decides
 * whether two origins are the same.
 */
#include "portal/core/media_capture_origin.hpp"

namespace qlm {

// Only A to Z change; other bytes, including those of UTF-8 sequences, stay as they are, whatever
// the locale.
std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

MediaCaptureOrigin::MediaCaptureOrigin(std::string_view scheme_, std::string_view host_, int port_)
    : scheme(asciiLowercase(scheme_)), host(asciiLowercase(host_)), port(port_) {
  // Works on the lower-cased members, so "HTTPS" with 443 folds too; https with port 80 keeps 80.
  if ((scheme == "https" && port == 443) || (scheme == "http" && port == 80)) port = 0;
}

std::optional<MediaCaptureOrigin> MediaCaptureOrigin::fromUrl(const Url& url) {
  auto scheme = url.scheme();
  auto host = url.host();
  if (!scheme || !host || host->empty()) return std::nullopt;
  auto port = url.port();
  // Digits too long to read must not pass for the default port.
  if (!port && url.hasExplicitPort()) return std::nullopt;
  return MediaCaptureOrigin(*scheme, *host, port.value_or(0));
}

}  // namespace qlm
