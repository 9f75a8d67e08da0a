#include "portal/app/key_handler_reply.hpp"

namespace qlm {

ScriptReplyValue keyHandlerReply(const StaffDeviceKeyAnswer& answer) {
  const auto reply = staffDeviceKeyReply(answer);
  if (!reply.body) return ScriptError{reply.error.value_or(std::string(toRawValue(StaffDeviceKeyRefusal::unknown)))};
  PlistDictionary body;
  for (const auto& [key, value] : *reply.body) {
    const std::string& name = key;  // a named reference: lambdas cannot capture a binding everywhere
    std::visit([&](const auto& item) { body.insert_or_assign(name, PlistValue(item)); }, value);
  }
  return body;
}

}  // namespace qlm
