#pragma once
// Asking the device's owner to prove themselves (fingerprint or password).
#include "portal/platform/once.hpp"

#include <memory>
#include <string>

namespace qlm {

class AuthenticationContext {
 public:
  virtual ~AuthenticationContext() = default;
  // Main thread: whether the owner policy can be evaluated at all.
  virtual bool canEvaluateOwnerPolicy() = 0;
  // Shows the prompt with `reason`; `reply` (success) may come on any thread.
  // A dropped reply answers false.
  virtual void evaluateOwnerPolicy(const std::string& reason, Once<bool> reply) = 0;
};

class OwnerAuthentication {
 public:
  virtual ~OwnerAuthentication() = default;
  virtual std::unique_ptr<AuthenticationContext> makeContext() = 0;
};

}  // namespace qlm
