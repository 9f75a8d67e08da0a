#pragma once
// This computer's sign-in items as the settings window reads and forgets
// them: generic passwords by service and account. Blocking: called on the
// background queue only, never on the main thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qlm {

class SignInKeychain {
 public:
  virtual ~SignInKeychain() = default;
  // None when there is no such item (or it cannot be read).
  virtual std::optional<std::vector<std::uint8_t>> read(std::string_view service, std::string_view account) = 0;
  // Removing an item that is not there is no error.
  virtual void remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace qlm
