#include "portal/platform/linux/gtk/gtk_content_controller.hpp"

#include "portal/platform/linux/gtk/reply_json.hpp"

namespace qlm::gtk {

void GtkContentController::addScriptMessageHandler(const std::string& name,
                                                   std::weak_ptr<ScriptMessageHandler> handler) {
  if (!oneWay_.count(name) && !withReply_.count(name)) order_.push_back(name);
  oneWay_[name] = std::move(handler);
}

void GtkContentController::addScriptMessageHandlerWithReply(const std::string& name,
                                                            std::weak_ptr<ScriptMessageReplyHandler> handler) {
  if (!oneWay_.count(name) && !withReply_.count(name)) order_.push_back(name);
  withReply_[name] = std::move(handler);
}

std::vector<linux_backend::BridgeChannel> GtkContentController::channels() const {
  std::vector<linux_backend::BridgeChannel> all;
  for (const auto& name : order_) all.push_back({name, withReply_.count(name) > 0});
  return all;
}

void GtkContentController::deliver(const ScriptMessage& message, linux_backend::BridgeReply reply) const {
  if (auto found = withReply_.find(message.name); found != withReply_.end()) {
    if (auto handler = found->second.lock()) {
      handler->didReceiveScriptMessage(message, makeScriptReply([bridge = std::move(reply)](ScriptReplyValue value) mutable {
                                         if (const auto* result = std::get_if<PlistDictionary>(&value)) {
                                           bridge.result(replyJson(*result));
                                         } else {
                                           bridge.error(std::get<ScriptError>(value).message);
                                         }
                                       }));
    }
    return;  // a reply dropped unanswered says "refused"
  }
  if (auto found = oneWay_.find(message.name); found != oneWay_.end()) {
    if (auto handler = found->second.lock()) handler->didReceiveScriptMessage(message);
  }
}

}  // namespace qlm::gtk
