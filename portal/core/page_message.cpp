/*
 * Reads a posted JSON text once into an object and answers typed questions about its members. The
 * accessors look a member up and pass it to the free json functions, which return nothing for a
 * wrong type instead of converting it. A missing member and one of the wrong type therefore look
 * the same to the caller.
 */
#include "portal/core/page_message.hpp"

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cmath>

namespace qlm {
namespace {

// Up to here each whole number has its own double. Beyond it they merge: 2^53 + 1 becomes 2^53 as
// a double, which is still over the limit and so refused.
constexpr double maxSafeInteger = 9007199254740991.0;  // 2^53 - 1

}  // namespace

std::optional<double> jsonNumber(const boost::json::value& value) {
  if (value.is_double()) return value.get_double();
  if (value.is_int64()) return static_cast<double>(value.get_int64());
  if (value.is_uint64()) return static_cast<double>(value.get_uint64());
  return std::nullopt;  // booleans, strings and the rest are not numbers
}

std::optional<std::int64_t> jsonInteger(const boost::json::value& value) {
  auto number = jsonNumber(value);
  // The spelling of the number does not matter: 2.0 is accepted as 2, while 2.5 is not.
  if (!number || !std::isfinite(*number) || std::round(*number) != *number) return std::nullopt;
  if (std::fabs(*number) > maxSafeInteger) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::optional<std::int64_t> jsonInteger(const boost::json::value* value) {
  return value != nullptr ? jsonInteger(*value) : std::nullopt;
}

// The view points into the JSON value and must not outlive it or a change to it.
std::optional<std::string_view> jsonString(const boost::json::value& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_string();
  return std::string_view(s.data(), s.size());
}

// Two passes: with "v" required and "id" optional, an object holding only "id" fails the first,
// and one holding "v" and "x" fails the second.
bool hasExactKeys(const boost::json::object& object, KeyList required, KeyList optional) {
  for (auto key : required) {
    if (!object.contains(key)) return false;
  }
  for (const auto& member : object) {
    std::string_view key(member.key().data(), member.key().size());
    bool known = std::find(required.begin(), required.end(), key) != required.end() ||
                 std::find(optional.begin(), optional.end(), key) != optional.end();
    if (!known) return false;
  }
  return true;
}

std::optional<PageMessage> PageMessage::read(const ScriptBody& body, std::size_t maxBytes) {
  // The size is checked before parsing, so text over the limit never reaches the parser; exactly
  // maxBytes is still accepted.
  if (!body.text || body.text->empty() || body.text->size() > maxBytes) return std::nullopt;
  // The parser itself refuses invalid UTF-8 and nesting deeper than its default limit.
  boost::json::error_code ec;
  // This overload reports bad JSON through the error code instead of throwing.
  boost::json::value parsed = boost::json::parse(*body.text, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  return PageMessage(std::move(parsed.get_object()));
}

bool PageMessage::isVersionOne() const {
  // Goes through number(), so 1 and 1.0 both count, while true and "1" do not.
  auto v = number("v");
  return v && *v == 1.0;
}

const boost::json::value* PageMessage::find(std::string_view key) const { return object_.if_contains(key); }

std::optional<std::string_view> PageMessage::string(std::string_view key) const {
  const auto* value = find(key);
  return value ? jsonString(*value) : std::nullopt;
}

std::optional<std::int64_t> PageMessage::integer(std::string_view key) const { return jsonInteger(find(key)); }

std::optional<double> PageMessage::number(std::string_view key) const {
  const auto* value = find(key);
  return value ? jsonNumber(*value) : std::nullopt;
}

std::optional<bool> PageMessage::boolean(std::string_view key) const {
  const auto* value = find(key);
  if (!value || !value->is_bool()) return std::nullopt;
  return value->get_bool();
}

const boost::json::array* PageMessage::array(std::string_view key) const {
  const auto* value = find(key);
  return value ? value->if_array() : nullptr;
}

const boost::json::object* PageMessage::nestedObject(std::string_view key) const {
  const auto* value = find(key);
  return value ? value->if_object() : nullptr;
}

}  // namespace qlm
