// The TPM store built as a release is (without QLM_TEST_DEVICES): no
// variable of the environment points it at another TPM, here a running swtpm.
#include "portal/platform/linux/gtk/tests/swtpm.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"

#include <gtest/gtest.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tpm2_types.h>

#include <cstdlib>
#include <filesystem>

namespace qlm::gtk::test {
namespace {

using linux_keys::TpmKeyStore;

TEST(TpmTransport, AReleasedBuildTakesTheKernelsTpmWhateverTheEnvironmentNames) {
  Swtpm tpm;
  if (!tpm.running()) GTEST_SKIP() << "swtpm did not start";
  EXPECT_EQ(linux_keys::tpmDefaultTcti(), "device:/dev/tpmrm0");
  ASSERT_TRUE(TpmKeyStore(tpm.tcti()).isAvailable()) << "the swtpm answers when it is named in the code";
  for (const char* variable : {"QLM_TEST_TPM_TCTI", "TPM2TOOLS_TCTI", "TCTI"}) {
    setenv(variable, tpm.tcti().c_str(), 1);
  }
  EXPECT_EQ(linux_keys::tpmDefaultTcti(), "device:/dev/tpmrm0");
  TpmKeyStore store;
  if (!std::filesystem::exists("/dev/tpmrm0")) {
    EXPECT_FALSE(store.isAvailable()) << "no TPM here but the swtpm, and the store did not reach it";
    return;
  }
  // A machine with a TPM of its own: a key made by the default store is not the swtpm's.
  auto key = store.createKey(HardwareKeyPurpose::signing, {});
  ASSERT_TRUE(key);
  class Passed : public PolicyContext {
    PolicyCheck canEvaluatePolicy(AuthenticationPolicy) override { return {true, std::nullopt}; }
    void setLocalizedFallbackTitle(std::optional<std::string>) override {}
    void evaluatePolicy(AuthenticationPolicy, const std::string&, Once<PolicyOutcome> reply) override {
      reply(std::nullopt);
    }
    std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const override { return std::nullopt; }
    bool hasPassed() const override { return true; }
  } passed;
  const std::vector<std::uint8_t> message{'m'};
  EXPECT_FALSE(TpmKeyStore(tpm.tcti()).sign(key->dataRepresentation, message, passed));
}

// Only an answer about the key itself may clear a stored grant.
TEST(TpmTransport, ACodeIsUnreachableOnlyWhenItSaysNothingAboutTheKey) {
  struct Case {
    const char* what;
    std::uint32_t rc;
    bool unreachable;
  };
  const Case cases[] = {
      {"the socket closed", TSS2_TCTI_RC_IO_ERROR, true},
      {"no device to open", TSS2_TCTI_RC_NO_CONNECTION, true},
      {"ESAPI found the response's HMAC wrong", TSS2_ESYS_RC_RSP_AUTH_FAILED, true},
      {"ESAPI refused a value we gave", TSS2_ESYS_RC_BAD_VALUE, false},
      {"TPM_RC_RETRY", TPM2_RC_RETRY, true},
      {"TPM_RC_TESTING", TPM2_RC_TESTING, true},
      {"TPM_RC_YIELDED", TPM2_RC_YIELDED, true},
      {"TPM_RC_LOCKOUT", TPM2_RC_LOCKOUT, true},
      {"TPM_RC_OBJECT_MEMORY", TPM2_RC_OBJECT_MEMORY, true},
      {"TPM_RC_INITIALIZE: restarted", TPM2_RC_INITIALIZE, true},
      {"TPM_RC_FAILURE: failure mode", TPM2_RC_FAILURE, true},
      {"the loaded storage key is gone (handle 1)", TPM2_RC_HANDLE | TPM2_RC_H | TPM2_RC_1, true},
      {"a blob of another TPM (private, parameter 1)", TPM2_RC_INTEGRITY | TPM2_RC_P | TPM2_RC_1, false},
      {"the wrong auth value (session 1)", TPM2_RC_BAD_AUTH | TPM2_RC_S | TPM2_RC_1, false},
      {"a point off the curve", TPM2_RC_ECC_POINT | TPM2_RC_P | TPM2_RC_1, false},
      {"a mangled public area", TPM2_RC_KEY | TPM2_RC_P | TPM2_RC_2, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(linux_keys::tpmUnreachable(row.rc), row.unreachable) << row.what;
  }
}

}  // namespace
}  // namespace qlm::gtk::test
