#pragma once
// A frame's or request's origin exactly as the web engine reports it, and
// the one way it becomes the app's comparable origin.
#include "portal/core/media_capture_origin.hpp"

#include <string>

namespace qlm {

// Port 0 means the scheme's default port (or none).
struct SecurityOrigin {
  std::string protocol;
  std::string host;
  int port = 0;

  bool operator==(const SecurityOrigin&) const = default;
};

// Lower-cased, with the default port folded, as every other origin.
inline MediaCaptureOrigin mediaCaptureOrigin(const SecurityOrigin& origin) {
  return MediaCaptureOrigin(origin.protocol, origin.host, origin.port);
}

}  // namespace qlm
