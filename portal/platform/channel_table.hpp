#pragma once
// The named channels of a content controller, kept the same way by every
// backend: in registration order, one handler per name, held weakly. A name
// is registered once; a second registration of it (either kind) is refused,
// as engines refuse a duplicate handler name.
#include "portal/platform/script_message.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qlm {

struct Channel {
  std::string name;
  bool replies = false;
};

class ChannelTable {
 public:
  // False when the name is taken already; the first handler stays.
  bool add(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) {
    if (find(name) != nullptr) return false;
    entries_.push_back({{name, false}, std::move(handler), {}});
    return true;
  }
  bool addWithReply(const std::string& name, std::weak_ptr<ScriptMessageReplyHandler> handler) {
    if (find(name) != nullptr) return false;
    entries_.push_back({{name, true}, {}, std::move(handler)});
    return true;
  }

  std::vector<Channel> channels() const {
    std::vector<Channel> all;
    for (const Entry& entry : entries_) all.push_back(entry.channel);
    return all;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const Entry& entry : entries_) all.push_back(entry.channel.name);
    return all;
  }

  // Hands `message` to its channel's handler while it lives; true when one
  // received it. Only a replying channel's handler gets a reply, made then by
  // `makeReply()`; otherwise nothing is made, and the caller's own reply, if
  // any, settles by being dropped ("refused").
  template <class MakeReply>
  bool deliver(const ScriptMessage& message, MakeReply&& makeReply) const {
    const Entry* entry = find(message.name);
    if (entry == nullptr) return false;
    if (entry->channel.replies) {
      auto handler = entry->withReply.lock();
      if (!handler) return false;
      handler->didReceiveScriptMessage(message, makeReply());
      return true;
    }
    auto handler = entry->oneWay.lock();
    if (!handler) return false;
    handler->didReceiveScriptMessage(message);
    return true;
  }

 private:
  struct Entry {
    Channel channel;
    std::weak_ptr<ScriptMessageHandler> oneWay;
    std::weak_ptr<ScriptMessageReplyHandler> withReply;
  };
  const Entry* find(const std::string& name) const {
    for (const Entry& entry : entries_) {
      if (entry.channel.name == name) return &entry;
    }
    return nullptr;
  }
  std::vector<Entry> entries_;
};

}  // namespace qlm
