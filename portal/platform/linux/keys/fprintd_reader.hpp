#pragma once
// The fingerprint reader through fprintd's D-Bus interface
// (net.reactivated.Fprint): the default device, the fingers enrolled for this
// user, and one verification (claim, verify, release). fprintd lives on the
// system bus; QLM_FPRINTD_BUS=session points at a stand-in on the session bus.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::linux_keys {

struct FingerprintReader {
  enum class Status { ready, noReader, notEnrolled };
  Status status = Status::noReader;
  std::string devicePath;
  // A digest of the device and its enrolled fingers: enrolling or removing one changes it.
  std::optional<std::vector<std::uint8_t>> domainState;
};

// Blocking, any thread. fprintd absent or unreachable counts as no reader.
FingerprintReader fingerprintReader();

enum class VerifyResult { match, noMatch, canceled, failed };

// One verification on the main thread; ends with exactly one `done`.
class FingerprintVerification {
 public:
  virtual ~FingerprintVerification() = default;
  // Stops the reader; `done` answers canceled.
  virtual void cancel() = 0;
};

std::shared_ptr<FingerprintVerification> verifyFingerprint(const std::string& devicePath,
                                                           std::function<void(VerifyResult)> done);

}  // namespace qlm::linux_keys
