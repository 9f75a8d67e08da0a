#pragma once
// The receiver of the one-way "qlmDockBadge" channel: checks the sender,
// parses the count and hands it on. Holds the delegate only through its closures.
#include "portal/platform/script_message.hpp"

#include <cstdint>
#include <functional>

namespace qlm {

class DockBadgeHandler : public ScriptMessageHandler {
 public:
  DockBadgeHandler(std::function<bool(const ScriptMessage&)> mayPost, std::function<void(std::int64_t)> show)
      : mayPost_(std::move(mayPost)), show_(std::move(show)) {}
  void didReceiveScriptMessage(const ScriptMessage& message) override;

 private:
  std::function<bool(const ScriptMessage&)> mayPost_;
  std::function<void(std::int64_t)> show_;
};

}  // namespace qlm
