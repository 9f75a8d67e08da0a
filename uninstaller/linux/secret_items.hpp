#pragma once
// Generic-password items in the Secret Service, under the schema both
// programs share ("org.quellmoor.Keychain": "service", "account").
#include <string>
#include <vector>

namespace qlm {

inline constexpr int keychainDeletionsPerService = 8;

// Deletes the items of each service (every account), at most eight a
// service; true when every service ended without an error.
bool removeSecretItems(const std::vector<std::string>& services);

}  // namespace qlm
