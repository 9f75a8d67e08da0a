// The TPM store built as a release is (without QLM_TEST_DEVICES): no
// variable of the environment points it at another TPM, here a running swtpm.
#include "portal/platform/linux/gtk/tests/swtpm.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qlm::gtk::test
