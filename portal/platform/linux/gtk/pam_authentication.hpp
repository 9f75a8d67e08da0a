#pragma once
// Owner authentication on Linux: the password typed on the lock cover (or a
// small dialog), checked with pam_authenticate for the current user on a
// worker thread, as screen lockers do. The answer comes on the main thread.
#include "portal/platform/linux/gtk/password_prompt.hpp"
#include "portal/platform/owner_authentication.hpp"

#include <string>
#include <vector>

namespace qlm::gtk {

inline constexpr const char* defaultPamService = "qlm-unlock";

// Blocking: the account `user` of `service` with this password, authenticated
// and its account valid. Never logs the password; an empty one never passes.
bool pamAuthenticate(const std::string& service, const std::string& user, const SecretText& password);
// Whether `service` is installed (its own file, not libpam's fallback to
// "other") and can be started for `user`.
bool pamServiceUsable(const std::string& service, const std::string& user);
// The folders libpam reads service files from, in its order; under
// pam_wrapper (the tests) the wrapper's folder, which libpam is sent to.
std::vector<std::string> pamServiceFolders();
// Whether `service` names a readable file of its own in one of `folders`.
bool pamServiceInstalled(const std::string& service, const std::vector<std::string>& folders);
// The name of the account this process runs as; empty when unknown.
std::string currentUserName();

class PamOwnerAuthentication : public OwnerAuthentication {
 public:
  PamOwnerAuthentication(std::string service, PasswordPrompter& prompter)
      : service_(std::move(service)), prompter_(prompter) {}
  std::unique_ptr<AuthenticationContext> makeContext() override;

 private:
  std::string service_;
  PasswordPrompter& prompter_;
};

}  // namespace qlm::gtk
