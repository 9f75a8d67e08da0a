#pragma once
// Trusting one self-signed certificate for one host, as the demo build does
// for the bundled demo portal. Never used for the real practice's site.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace qlm::linux_backend {

// The bundled demo portal's origin, the build's default site.
inline constexpr std::string_view demoPortalOrigin = "https://portal.quellmoor.localhost:8443";
inline constexpr std::string_view demoPortalHost = "portal.quellmoor.localhost";

// Where the demo portal keeps its certificate by default:
// $XDG_CACHE_HOME/quellmoor-demo-portal/certificate.pem (the portal's own rule).
std::optional<std::filesystem::path> demoPortalCertificatePath();

// Accepts the PEM certificate at `certificatePath` for `host` in `session`
// only; false (and nothing changed) when it cannot be read.
bool trustCertificateForHost(WebKitNetworkSession* session, const std::filesystem::path& certificatePath,
                             const std::string& host);

// Only in a build whose site is the demo portal (`siteAddress` equal to
// `demoPortalOrigin`, a trailing "/" allowed): trusts the demo portal's
// certificate at `certificatePath` for its host alone. False otherwise, and
// then nothing changes.
bool trustDemoPortal(WebKitNetworkSession* session, std::string_view siteAddress,
                     const std::filesystem::path& certificatePath);

}  // namespace qlm::linux_backend
