#pragma once
// Owner authentication on Linux: the password typed on the lock cover (or a
// small dialog), checked with PAM for the current user by the unlock check
// helper, a process of its own with a time limit, as screen lockers check
// through a helper. The answer comes on the main thread.
#include "portal/platform/linux/keys/pam_check.hpp"
#include "portal/platform/linux/keys/password_prompt.hpp"
#include "portal/platform/owner_authentication.hpp"

#include <string>

namespace qlm::gtk {

inline constexpr const char* defaultPamService = "qlm-unlock";
inline constexpr double defaultUnlockCheckTimeLimit = 60.0;  // seconds

struct UnlockCheckOptions {
  // The helper program (quellmoor-unlock-check).
  std::string program;
  // A check still running after this many seconds counts as failed and is ended.
  double timeLimit = defaultUnlockCheckTimeLimit;
};

class PamOwnerAuthentication : public OwnerAuthentication {
 public:
  PamOwnerAuthentication(std::string service, PasswordPrompter& prompter, UnlockCheckOptions check)
      : service_(std::move(service)), prompter_(prompter), check_(std::move(check)) {}
  std::unique_ptr<AuthenticationContext> makeContext() override;

 private:
  std::string service_;
  PasswordPrompter& prompter_;
  UnlockCheckOptions check_;
};

}  // namespace qlm::gtk
