#pragma once
// How the owner checks report their outcome: the error domain and codes of
// the system's authentication errors, and the policies a check evaluates.
#include <cstdint>
#include <string>
#include <string_view>

namespace qlm {

// The published codes of the system's authentication errors; any other
// value may arrive too and is kept as it is.
enum class LAErrorCode : std::int64_t {
  authenticationFailed = -1,
  userCancel = -2,
  userFallback = -3,
  systemCancel = -4,
  passcodeNotSet = -5,
  biometryNotAvailable = -6,
  biometryNotEnrolled = -7,
  biometryLockout = -8,
  appCancel = -9,
};

// The error domain of the authentication errors; backends report theirs under it.
inline constexpr std::string_view laErrorDomain = "com.apple.LocalAuthentication";

// An error as a platform call gave it: its domain and code.
struct AuthenticationError {
  std::string domain;
  std::int64_t code = 0;

  bool operator==(const AuthenticationError&) const = default;
};

enum class AuthenticationPolicy : std::int64_t {
  deviceOwnerAuthenticationWithBiometrics = 1,  // biometrics only
  deviceOwnerAuthentication = 2,                // biometrics or the account password
};

}  // namespace qlm
