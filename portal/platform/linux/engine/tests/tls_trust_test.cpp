#include "portal/platform/linux/engine/tls_trust.hpp"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

namespace qlm::linux_backend {
namespace {

const std::filesystem::path certificate = QLM_TEST_DATA_DIR "/demo-certificate.pem";

TEST(DemoPortalTrust, OnlyABuildForTheDemoOriginTrustsItsCertificate) {
  struct Row {
    const char* siteAddress;
    bool trusted;
    const char* reason;
  };
  const Row rows[] = {
      {"https://portal.quellmoor.localhost:8443", true, "the demo origin"},
      {"https://portal.quellmoor.localhost:8443/", true, "the demo origin written with a slash"},
      {"https://portal.quellmoor.localhost", false, "the same host on another port is not the demo"},
      {"http://portal.quellmoor.localhost:8443", false, "another scheme"},
      {"https://PORTAL.quellmoor.localhost:8443", false, "only the build setting as written counts"},
      {"https://portal.quellmoor.example:8443", false, "a real practice's site"},
      {"", false, "no site"},
  };
  g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
  for (const Row& row : rows)
    EXPECT_EQ(trustDemoPortal(session, row.siteAddress, certificate), row.trusted) << row.reason;
}

TEST(DemoPortalTrust, MissingOrDamagedCertificateTrustsNothing) {
  g_autoptr(WebKitNetworkSession) session = webkit_network_session_new_ephemeral();
  EXPECT_FALSE(trustDemoPortal(session, demoPortalOrigin, "/nonexistent/certificate.pem"));
  EXPECT_FALSE(trustDemoPortal(session, demoPortalOrigin, QLM_TEST_DATA_DIR "/../tls_trust_test.cpp"));
}

}  // namespace
}  // namespace qlm::linux_backend
