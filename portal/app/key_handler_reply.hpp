#pragma once
// How a key handler's answer reaches the page: a result body, or no body and
// the refusal's upper-case code as the error text.
#include "portal/platform/script_message.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

namespace qlm {

ScriptReplyValue keyHandlerReply(const StaffDeviceKeyAnswer& answer);
inline ScriptReplyValue keyHandlerRefusal(StaffDeviceKeyRefusal refusal) {
  return keyHandlerReply(StaffDeviceKeyAnswer::refused(refusal));
}

}  // namespace qlm
