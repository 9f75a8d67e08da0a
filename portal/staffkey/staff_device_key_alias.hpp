#pragma once
// A fresh name for a new key: "qlm-staff-key-" and a random (version 4) UUID
// in lower-case hexadecimal without hyphens.
#include "portal/staffkey/random_source.hpp"

#include <optional>
#include <string>

namespace qlm {

// Nothing when the source cannot give random bytes.
std::optional<std::string> newStaffDeviceKeyAlias(const RandomSource& random);
std::optional<std::string> newStaffDeviceKeyAlias();

}  // namespace qlm
