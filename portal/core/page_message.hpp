#pragma once
// The one strict reader of page messages. A page posts JSON *text*; the
// reader bounds its size, parses it once and offers typed, refusing access.
// Every message parser is built on it, so size checks, key-set checks and
// the integer rule exist exactly once.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

// A script message body as the engine handed it over: text, or some other
// value (an object, a number, null) that no parser accepts.
struct ScriptBody {
  std::optional<std::string> text;

  static ScriptBody ofText(std::string value) { return {std::move(value)}; }
  static ScriptBody notText() { return {}; }
};

using KeyList = std::initializer_list<std::string_view>;

// A JSON number that is not a boolean, finite, whole and of magnitude at
// most 2^53 - 1, read as a signed 64-bit integer.
std::optional<std::int64_t> jsonInteger(const boost::json::value& value);
// The same for a value that may be missing (a member not present): nothing gives nothing.
std::optional<std::int64_t> jsonInteger(const boost::json::value* value);
// Any JSON number (booleans refused), as a double; may be non-finite only if the text was.
std::optional<double> jsonNumber(const boost::json::value& value);
// The object's key set is exactly `required` plus any of `optional`.
bool hasExactKeys(const boost::json::object& object, KeyList required, KeyList optional = {});

class PageMessage {
 public:
  // The body must be text of 1 to `maxBytes` UTF-8 bytes whose JSON top level is an object.
  static std::optional<PageMessage> read(const ScriptBody& body, std::size_t maxBytes);

  const boost::json::object& object() const { return object_; }
  bool hasKeys(KeyList required, KeyList optional = {}) const { return hasExactKeys(object_, required, optional); }
  bool has(std::string_view key) const { return object_.contains(key); }
  // "v" is a number (not a boolean) equal to 1.
  bool isVersionOne() const;

  const boost::json::value* find(std::string_view key) const;
  std::optional<std::string_view> string(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  const boost::json::array* array(std::string_view key) const;
  const boost::json::object* nestedObject(std::string_view key) const;

 private:
  explicit PageMessage(boost::json::object object) : object_(std::move(object)) {}
  boost::json::object object_;
};

// The same typed accessors for objects nested inside a message.
std::optional<std::string_view> jsonString(const boost::json::value& value);

}  // namespace qlm
