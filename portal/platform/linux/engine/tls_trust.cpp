#include "portal/platform/linux/engine/tls_trust.hpp"

#include <webkit/webkit.h>

#include <cstdlib>

namespace qlm::linux_backend {

std::optional<std::filesystem::path> demoPortalCertificatePath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path folder;
  if (cache != nullptr && cache[0] == '/') {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return folder / "quellmoor-demo-portal" / "certificate.pem";
}

bool trustCertificateForHost(WebKitNetworkSession* session, const std::filesystem::path& certificatePath,
                             const std::string& host) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GTlsCertificate) certificate = g_tls_certificate_new_from_file(certificatePath.c_str(), &error);
  if (certificate == nullptr) {
    g_printerr("[qlm] demo certificate not trusted (%s %d)\n", g_quark_to_string(error->domain), error->code);
    return false;
  }
  webkit_network_session_allow_tls_certificate_for_host(session, certificate, host.c_str());
  return true;
}

bool trustDemoPortal(WebKitNetworkSession* session, std::string_view siteAddress,
                     const std::filesystem::path& certificatePath) {
  if (!siteAddress.empty() && siteAddress.back() == '/') siteAddress.remove_suffix(1);
  if (siteAddress != demoPortalOrigin) return false;
  return trustCertificateForHost(session, certificatePath, std::string(demoPortalHost));
}

}  // namespace qlm::linux_backend
