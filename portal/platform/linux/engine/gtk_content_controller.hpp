#pragma once
// The channels of the page bridge: what the web-process extension binds in
// every frame, and the handlers its messages go to.
#include "portal/platform/channel_table.hpp"
#include "portal/platform/linux/engine/bridge_receiver.hpp"
#include "portal/platform/web_engine.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qlm::gtk {

class GtkContentController : public ContentController {
 public:
  void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) override;
  void addScriptMessageHandlerWithReply(const std::string& name,
                                        std::weak_ptr<ScriptMessageReplyHandler> handler) override;
  std::vector<linux_backend::BridgeChannel> channels() const;
  void deliver(const ScriptMessage& message, linux_backend::BridgeReply reply) const;

 private:
  ChannelTable table_;
};

}  // namespace qlm::gtk
