#pragma once
// The demo portal's own TLS identity: a self-signed certificate for the demo
// hosts, made once and kept in a folder so the app can trust exactly it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qlm::demo {

struct CertificateFiles {
  std::filesystem::path certificate;  // PEM, world-readable
  std::filesystem::path privateKey;   // PEM, owner-only
};

// $XDG_CACHE_HOME/quellmoor-demo-portal (or ~/.cache/...).
std::optional<std::filesystem::path> defaultCertificateFolder();

// Reuses a certificate in `folder` that names every host and is still valid
// for a day; otherwise makes a new P-256 key and certificate (one year).
std::optional<CertificateFiles> ensureCertificate(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& hosts);

}  // namespace qlm::demo
