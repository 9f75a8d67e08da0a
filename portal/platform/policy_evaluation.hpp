#pragma once
// Asking the device's owner for a fingerprint (or the account password) on
// behalf of a key: one context per request, as the key handlers use it.
// Everything but the evaluation's reply is called on a work queue.
#include "portal/platform/authentication_error.hpp"
#include "portal/platform/once.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm {

struct PolicyCheck {
  bool canEvaluate = false;
  std::optional<AuthenticationError> error;  // why not, when it cannot
};

// Nothing: the owner passed. Otherwise the authentication error.
using PolicyOutcome = std::optional<AuthenticationError>;

class PolicyContext {
 public:
  virtual ~PolicyContext() = default;
  virtual PolicyCheck canEvaluatePolicy(AuthenticationPolicy policy) = 0;
  // The prompt's fallback (password) button; an empty title offers none.
  virtual void setLocalizedFallbackTitle(std::optional<std::string> title) = 0;
  // Shows the prompt with `reason`. `reply` may come on any thread; a dropped
  // reply answers a system cancel.
  virtual void evaluatePolicy(AuthenticationPolicy policy, const std::string& reason, Once<PolicyOutcome> reply) = 0;
  // The enrolled biometric set as last seen by this context; none without a reader.
  virtual std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const = 0;
  // Whether an evaluation of this context passed: keys refuse to work without one.
  virtual bool hasPassed() const = 0;
};

class PolicyEvaluator {
 public:
  virtual ~PolicyEvaluator() = default;
  virtual std::shared_ptr<PolicyContext> makeContext() = 0;
};

// The reply an evaluation gives when nobody answered it.
inline AuthenticationError droppedEvaluation() {
  return {std::string(laErrorDomain), static_cast<std::int64_t>(LAErrorCode::systemCancel)};
}

}  // namespace qlm
