#pragma once
// The outcome of one staff key or device grant request, and the reply the
// page gets from it: a result body, or one upper-case refusal code.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qlm {

enum class StaffDeviceKeyRefusal { canceled, invalidated, unavailable, unknown };

inline constexpr std::array<StaffDeviceKeyRefusal, 4> allStaffDeviceKeyRefusals{
    StaffDeviceKeyRefusal::canceled, StaffDeviceKeyRefusal::invalidated, StaffDeviceKeyRefusal::unavailable,
    StaffDeviceKeyRefusal::unknown};

// "CANCELED", "INVALIDATED", "UNAVAILABLE", "UNKNOWN": what the page receives.
std::string_view toRawValue(StaffDeviceKeyRefusal refusal);
std::optional<StaffDeviceKeyRefusal> staffDeviceKeyRefusalFromRawValue(std::string_view text);
// The refusal's sentence for people; never sent to the page.
std::string_view message(StaffDeviceKeyRefusal refusal);

using StaffDeviceKeyReplyValue = std::variant<std::string, bool>;
using StaffDeviceKeyReplyBody = std::map<std::string, StaffDeviceKeyReplyValue, std::less<>>;

class StaffDeviceKeyAnswer {
 public:
  static StaffDeviceKeyAnswer result(StaffDeviceKeyReplyBody body) { return StaffDeviceKeyAnswer(std::move(body)); }
  static StaffDeviceKeyAnswer refused(StaffDeviceKeyRefusal refusal) { return StaffDeviceKeyAnswer(refusal); }

  // The body of a result; nothing for a refusal.
  const StaffDeviceKeyReplyBody* body() const { return std::get_if<StaffDeviceKeyReplyBody>(&value_); }
  std::optional<StaffDeviceKeyRefusal> refusal() const;

  bool operator==(const StaffDeviceKeyAnswer&) const = default;

 private:
  explicit StaffDeviceKeyAnswer(std::variant<StaffDeviceKeyReplyBody, StaffDeviceKeyRefusal> value)
      : value_(std::move(value)) {}
  std::variant<StaffDeviceKeyReplyBody, StaffDeviceKeyRefusal> value_;
};

// Exactly one of the two is present: a result with no error, or no result and the refusal's raw value.
struct StaffDeviceKeyReply {
  std::optional<StaffDeviceKeyReplyBody> body;
  std::optional<std::string> error;

  bool operator==(const StaffDeviceKeyReply&) const = default;
};

StaffDeviceKeyReply staffDeviceKeyReply(const StaffDeviceKeyAnswer& answer);
// A reply body as compact JSON text, keys sorted, for engines that hand the page text.
std::string staffDeviceKeyReplyJson(const StaffDeviceKeyReplyBody& body);

}  // namespace qlm
