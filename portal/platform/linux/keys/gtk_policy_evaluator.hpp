#pragma once
// The owner checks of the device keys on Linux. Biometrics only: fprintd
// (its default device and the fingers enrolled for this user), with a small
// window of the app's own showing the reason and a Cancel button while the
// reader waits. Biometrics or password: PAM with the lock's service and the
// app's own password dialog. The check is enforced by this process; the TPM
// only binds a key to the enrolled set it was made with.
#include "portal/platform/owner_authentication.hpp"
#include "portal/platform/policy_evaluation.hpp"

namespace qlm::gtk {

class GtkPolicyEvaluator : public PolicyEvaluator {
 public:
  explicit GtkPolicyEvaluator(OwnerAuthentication& owner) : owner_(owner) {}
  std::shared_ptr<PolicyContext> makeContext() override;

 private:
  OwnerAuthentication& owner_;
};

}  // namespace qlm::gtk
