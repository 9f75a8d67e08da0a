#include "portal/platform/linux/engine/reply_json.hpp"

#include <boost/json.hpp>

#include <cmath>

namespace qlm::gtk {

namespace {
boost::json::value toJson(const PlistValue& value);

boost::json::object toObject(const PlistDictionary& dictionary) {
  boost::json::object object;
  for (const auto& [key, entry] : dictionary) object[key] = toJson(entry);
  return object;
}

boost::json::value toJson(const PlistValue& value) {
  if (const auto* text = value.as<std::string>()) return boost::json::string(*text);
  if (const auto* flag = value.as<bool>()) return *flag;
  if (const auto* integer = value.as<std::int64_t>()) return *integer;
  if (const auto* real = value.as<double>()) return std::isfinite(*real) ? boost::json::value(*real) : nullptr;
  if (const auto* array = value.as<PlistArray>()) {
    boost::json::array out;
    for (const auto& entry : *array) out.push_back(toJson(entry));
    return out;
  }
  if (const auto* dictionary = value.as<PlistDictionary>()) return toObject(*dictionary);
  return nullptr;
}
}  // namespace

std::string replyJson(const PlistDictionary& result) { return boost::json::serialize(toObject(result)); }

}  // namespace qlm::gtk
