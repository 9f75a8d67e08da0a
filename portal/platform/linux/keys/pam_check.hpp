#pragma once
// The owner's password checked with PAM, blocking: what the unlock check
// helper runs, in a process of its own, so a module that hangs or crashes
// never takes the app with it.
#include "portal/platform/linux/keys/secret_text.hpp"

#include <string>
#include <vector>

namespace qlm::gtk {

// Longer passwords are refused without a check.
inline constexpr std::size_t passwordMaxBytes = 4096;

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

}  // namespace qlm::gtk
