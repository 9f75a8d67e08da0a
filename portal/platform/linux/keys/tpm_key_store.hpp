#pragma once
// P-256 keys in a TPM 2.0 (tpm2-tss ESAPI). Keys are made under a storage
// primary key of the owner hierarchy, which the TPM derives again from its
// seed each time, so nothing of it is kept. A key's data representation is
// its public and wrapped private blob: only the TPM that made it can load it,
// and no private key ever exists outside the TPM.
//
// The TCTI comes from TPM2TOOLS_TCTI or TCTI in the environment, else the
// kernel's resource manager (device:/dev/tpmrm0). No TPM reachable: not available.
#include "portal/platform/hardware_keys.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qlm::linux_keys {

class TpmKeyStore : public HardwareKeyStore {
 public:
  // `tcti`: a TCTI configuration ("swtpm:host=…,port=…"); none takes the environment's.
  explicit TpmKeyStore(std::optional<std::string> tcti = std::nullopt);
  ~TpmKeyStore() override;
  TpmKeyStore(const TpmKeyStore&) = delete;
  TpmKeyStore& operator=(const TpmKeyStore&) = delete;

  bool isAvailable() override;
  // Denied when the TCTI is the kernel's device and that device exists but
  // this account may not open it (Debian: 0660 tss:tss).
  HardwareKeyReach reach() override;
  std::optional<HardwareKey> createKey(HardwareKeyPurpose purpose, const HardwareKeyAccess& access) override;
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> dataRepresentation,
                                                std::span<const std::uint8_t> message,
                                                const PolicyContext& context) override;
  std::optional<SecretBytes> agree(std::span<const std::uint8_t> dataRepresentation,
                                   std::span<const std::uint8_t> peerPublicKey, const PolicyContext& context) override;

  struct Session;

 private:
  std::string tcti_;
  std::mutex mutex_;  // one TPM conversation at a time, whichever work queue asks
  std::unique_ptr<Session> session_;
  Session* ready();
  void dropIfGone(std::uint32_t rc);
};

// The TCTI configuration the environment names, or the kernel resource manager.
std::string tpmTctiFromEnvironment();

// The device file of a "device:" TCTI configuration ("device" alone is the
// library's default, /dev/tpmrm0); none for any other TCTI.
std::optional<std::string> tpmDeviceOfTcti(const std::string& tcti);
// Whether that device exists but this process's user may not read and write it.
bool tpmDeviceDenied(const std::string& tcti);

}  // namespace qlm::linux_keys
