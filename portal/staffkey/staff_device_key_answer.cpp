#include "portal/staffkey/staff_device_key_answer.hpp"

#include "portal/core/platform_words.hpp"
#include "portal/core/raw_value.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace qlm {

std::string_view toRawValue(StaffDeviceKeyRefusal refusal) {
  switch (refusal) {
    case StaffDeviceKeyRefusal::canceled: return "CANCELED";
    case StaffDeviceKeyRefusal::invalidated: return "INVALIDATED";
    case StaffDeviceKeyRefusal::unavailable: return "UNAVAILABLE";
    case StaffDeviceKeyRefusal::unknown: return "UNKNOWN";
  }
  // Reached only by a value outside the named cases, which the page then sees as unknown.
  return "UNKNOWN";
}

std::optional<StaffDeviceKeyRefusal> staffDeviceKeyRefusalFromRawValue(std::string_view text) {
  // The search runs over the list of all cases, so a new refusal must be added there as well as to
  // toRawValue.
  return caseWithRawValue(allStaffDeviceKeyRefusals, text);
}

std::string_view message(StaffDeviceKeyRefusal refusal) {
  switch (refusal) {
    case StaffDeviceKeyRefusal::canceled: return "The prompt was dismissed.";
    case StaffDeviceKeyRefusal::invalidated: return "This device's sign-in key can no longer sign.";
    case StaffDeviceKeyRefusal::unavailable: return platformWords().biometricUnavailable;
    case StaffDeviceKeyRefusal::unknown: return "The request could not be completed.";
  }
  return "The request could not be completed.";
}

std::optional<StaffDeviceKeyRefusal> StaffDeviceKeyAnswer::refusal() const {
  const auto* refusal = std::get_if<StaffDeviceKeyRefusal>(&value_);
  return refusal ? std::optional(*refusal) : std::nullopt;
}

StaffDeviceKeyReply staffDeviceKeyReply(const StaffDeviceKeyAnswer& answer) {
  if (const auto* body = answer.body()) return {*body, std::nullopt};
  // Without a body the answer holds a refusal: a dismissed prompt gives no body and the error
  // "CANCELED".
  return {std::nullopt, std::string(toRawValue(answer.refusal().value_or(StaffDeviceKeyRefusal::unknown)))};
}

std::string staffDeviceKeyReplyJson(const StaffDeviceKeyReplyBody& body) {
  boost::json::object object;
  // The map iterates in key order and the JSON object keeps insertion order, so keyAlias is
  // written before publicKey.
  for (const auto& [key, value] : body) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      object[key] = *text;
    } else {
      // A bool stays a JSON true or false instead of becoming text.
      object[key] = std::get<bool>(value);
    }
  }
  return boost::json::serialize(object);
}

}  // namespace qlm
