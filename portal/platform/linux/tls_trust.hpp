#pragma once
// Trusting one self-signed certificate for one host, as the demo build does
// for the bundled demo portal. Never used for the real practice's site.
#include <filesystem>
#include <optional>
#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace qlm::linux_backend {

// Where the demo portal keeps its certificate by default:
// $XDG_CACHE_HOME/quellmoor-demo-portal/certificate.pem (the portal's own rule).
std::optional<std::filesystem::path> demoPortalCertificatePath();

// Accepts the PEM certificate at `certificatePath` for `host` in `session`
// only; false (and nothing changed) when it cannot be read.
bool trustCertificateForHost(WebKitNetworkSession* session, const std::filesystem::path& certificatePath,
                             const std::string& host);

}  // namespace qlm::linux_backend
