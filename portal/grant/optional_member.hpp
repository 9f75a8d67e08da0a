#pragma once
// An optional string member of a strictly read object: absent is fine,
// present must be a string that passes the check (a JSON null does not).
#include "portal/core/page_message.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// The outer optional is the verdict, the inner one the value.
template <class Check>
std::optional<std::optional<std::string>> optionalStringMember(const PageMessage& object, std::string_view key,
                                                               Check check) {
  if (!object.has(key)) return std::optional<std::string>{};
  auto text = object.string(key);
  if (!text || !check(*text)) return std::nullopt;
  return std::optional<std::string>{std::string(*text)};
}

}  // namespace qlm
