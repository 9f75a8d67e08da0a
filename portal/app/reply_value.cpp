/*
 * Turns a JSON reply into property-list values. replyValue converts an object's entries through
 * valueOf, which calls replyValue for nested objects and itself for array items, so both recurse
 * as deep as the reply is nested.
 */
#include "portal/app/reply_value.hpp"

namespace qlm {

namespace {
PlistValue valueOf(const boost::json::value& value) {
  if (value.is_int64()) return PlistValue(value.get_int64());
  if (value.is_uint64()) return PlistValue(static_cast<std::int64_t>(value.get_uint64()));
  if (value.is_double()) return PlistValue(value.get_double());
  if (value.is_bool()) return PlistValue(value.get_bool());
  if (value.is_string()) return PlistValue(std::string(value.get_string()));
  if (value.is_object()) return PlistValue(replyValue(value.get_object()));
  // A JSON null matches none of the tests and comes out as an empty array.
  PlistArray items;
  if (value.is_array()) {
    for (const auto& item : value.get_array()) items.push_back(valueOf(item));
  }
  return PlistValue(std::move(items));
}
}  // namespace

PlistDictionary replyValue(const boost::json::object& object) {
  PlistDictionary result;
  for (const auto& entry : object) result.emplace(std::string(entry.key()), valueOf(entry.value()));
  return result;
}

}  // namespace qlm
