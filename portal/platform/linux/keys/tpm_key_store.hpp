#pragma once
// P-256 keys in a TPM 2.0 (tpm2-tss ESAPI). Keys are made under a storage
// primary key of the owner hierarchy, which the TPM derives again from its
// seed each time, so nothing of it is kept. A key's data representation is
// its public and wrapped private blob: only the TPM that made it can load it,
// and no private key ever exists outside the TPM.
//
// The program talks to the kernel's resource manager (/dev/tpmrm0) only, so no
// setting of the environment can point it at another TPM; every command that
// carries a secret goes in a salted HMAC session with parameter encryption.
// No TPM reachable: not available, and a key's use fails as unreachable.
#include "portal/platform/hardware_keys.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qlm::linux_keys {

class TpmKeyStore : public HardwareKeyStore {
 public:
  // `tcti`: a TCTI configuration the caller names (the tests' and the benchmark's
  // swtpm); none: `tpmDefaultTcti()`.
  explicit TpmKeyStore(std::optional<std::string> tcti = std::nullopt);
  ~TpmKeyStore() override;
  TpmKeyStore(const TpmKeyStore&) = delete;
  TpmKeyStore& operator=(const TpmKeyStore&) = delete;

  bool isAvailable() override;
  // Denied when the TCTI is the kernel's device and that device exists but
  // this account may not open it (Debian: 0660 tss:tss).
  HardwareKeyReach reach() override;
  std::optional<HardwareKey> createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) override;
  HardwareKeyResult<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> dataRepresentation,
                                                    std::span<const std::uint8_t> message,
                                                    const PolicyContext& context) override;
  HardwareKeyResult<SecretBytes> agree(std::span<const std::uint8_t> dataRepresentation,
                                       std::span<const std::uint8_t> peerPublicKey,
                                       const PolicyContext& context) override;

  struct Session;

 private:
  std::string tcti_;
  std::mutex mutex_;  // one TPM conversation at a time, whichever work queue asks
  std::unique_ptr<Session> session_;
  Session* ready();
  HardwareKeyFailure failed(std::uint32_t rc);
};

// The TPM the program uses: the kernel's resource manager. Only a build made
// for the tests (the QLM_TEST_DEVICES build setting) takes QLM_TEST_TPM_TCTI.
std::string tpmDefaultTcti();

// Whether a TPM answer says nothing about the key used: the TPM could not be
// reached or could not work just then (a lost connection, a restart, a
// transient warning such as TPM_RC_RETRY or TPM_RC_TESTING).
bool tpmUnreachable(std::uint32_t rc);

// The device file of a "device:" TCTI configuration ("device" alone is the
// library's default, /dev/tpmrm0); none for any other TCTI.
std::optional<std::string> tpmDeviceOfTcti(const std::string& tcti);
// Whether that device exists but this process's user may not read and write it.
bool tpmDeviceDenied(const std::string& tcti);

}  // namespace qlm::linux_keys
