#include "portal/platform/linux/engine/gtk_content_controller.hpp"

#include "portal/platform/linux/engine/reply_json.hpp"

namespace qlm::gtk {

void GtkContentController::addScriptMessageHandler(const std::string& name,
                                                   std::weak_ptr<ScriptMessageHandler> handler) {
  table_.add(name, std::move(handler));
}

void GtkContentController::addScriptMessageHandlerWithReply(const std::string& name,
                                                            std::weak_ptr<ScriptMessageReplyHandler> handler) {
  table_.addWithReply(name, std::move(handler));
}

std::vector<linux_backend::BridgeChannel> GtkContentController::channels() const {
  std::vector<linux_backend::BridgeChannel> all;
  for (const Channel& channel : table_.channels()) all.push_back({channel.name, channel.replies});
  return all;
}

// A message nobody received drops `reply`, which answers "refused".
void GtkContentController::deliver(const ScriptMessage& message, linux_backend::BridgeReply reply) const {
  table_.deliver(message, [&reply] {
    return makeScriptReply([bridge = std::move(reply)](ScriptReplyValue value) mutable {
      if (const auto* result = std::get_if<PlistDictionary>(&value)) {
        bridge.result(replyJson(*result));
      } else {
        bridge.error(std::get<ScriptError>(value).message);
      }
    });
  });
}

}  // namespace qlm::gtk
