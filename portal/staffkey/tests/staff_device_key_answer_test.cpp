/*
 * Fixes how outcomes on the device become the answer a caller gets. Authentication errors are
 * sorted into four refusals, the hardware and biometric checks into an availability body, and a
 * failed signature into invalidated or unknown by comparing enrolment states. The last tests turn
 * an answer into a reply, which carries either a body or an error code, and the body into JSON
 * text. These functions take plain values, so no device or prompt is needed.
 */
#include "portal/staffkey/local_authentication.hpp"
#include "portal/staffkey/staff_device_key_answer.hpp"

#include <gtest/gtest.h>

using namespace qlm;

namespace {
// Gives the braces a definite type, so that state({}) is an empty vector and not an empty
// optional.
std::vector<std::uint8_t> state(std::initializer_list<std::uint8_t> bytes) { return bytes; }
}  // namespace

TEST(StaffDeviceKeyRefusal, RawValuesAreUpperCaseAndMessagesAreForPeople) {
  struct Row {
    StaffDeviceKeyRefusal refusal;
    const char* raw;
    const char* sentence;
  };
  const Row rows[] = {
      {StaffDeviceKeyRefusal::canceled, "CANCELED", "The prompt was dismissed."},
      {StaffDeviceKeyRefusal::invalidated, "INVALIDATED", "This device's sign-in key can no longer sign."},
      {StaffDeviceKeyRefusal::unavailable, "UNAVAILABLE", "Face ID or Touch ID is not available right now."},
      {StaffDeviceKeyRefusal::unknown, "UNKNOWN", "The request could not be completed."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(toRawValue(row.refusal), row.raw);
    EXPECT_EQ(message(row.refusal), row.sentence);
    // The raw value must lead back to the same refusal, so the two conversions cannot drift apart.
    EXPECT_EQ(staffDeviceKeyRefusalFromRawValue(row.raw), row.refusal);
  }
  EXPECT_FALSE(staffDeviceKeyRefusalFromRawValue("canceled")) << "raw values are matched exactly";
}

TEST(StaffDeviceKeyRefusal, FromAuthenticationErrorCodes) {
  struct Row {
    std::int64_t code;
    StaffDeviceKeyRefusal refusal;
    const char* why;
  };
  // Codes -1 to -4 and -9 mean the prompt ended without approval, and -5 to -8 that it could not
  // be used. A failed match, -1, therefore counts as canceled. Codes outside these fall to
  // unknown, including -10, which has a name but no place in the table.
  const Row rows[] = {
      {-1, StaffDeviceKeyRefusal::canceled, "authenticationFailed"},
      {-2, StaffDeviceKeyRefusal::canceled, "userCancel"},
      {-3, StaffDeviceKeyRefusal::canceled, "userFallback"},
      {-4, StaffDeviceKeyRefusal::canceled, "systemCancel"},
      {-5, StaffDeviceKeyRefusal::unavailable, "passcodeNotSet"},
      {-6, StaffDeviceKeyRefusal::unavailable, "biometryNotAvailable"},
      {-7, StaffDeviceKeyRefusal::unavailable, "biometryNotEnrolled"},
      {-8, StaffDeviceKeyRefusal::unavailable, "biometryLockout"},
      {-9, StaffDeviceKeyRefusal::canceled, "appCancel"},
      {-10, StaffDeviceKeyRefusal::unknown, "invalidContext, not in the table"},
      {0, StaffDeviceKeyRefusal::unknown, "no such code"},
      {7, StaffDeviceKeyRefusal::unknown, "a positive code"},
  };
  for (const auto& row : rows) {
    // The cast carries numbers without a named code, such as 7, into the mapping.
    EXPECT_EQ(staffDeviceKeyRefusal(static_cast<LAErrorCode>(row.code)), row.refusal) << row.why;
    // The same number wrapped in an error of the authentication domain must give the same refusal
    // as the bare code.
    EXPECT_EQ(staffDeviceKeyRefusal(AuthenticationError{std::string(laErrorDomain), row.code}), row.refusal) << row.why;
  }
}

TEST(StaffDeviceKeyRefusal, OnlyAuthenticationErrorsCarryACode) {
  struct Row {
    std::optional<AuthenticationError> error;
    std::optional<LAErrorCode> code;
    StaffDeviceKeyRefusal refusal;
    const char* why;
  };
  // The number -2 is a user cancel only within the authentication domain. Elsewhere it means
  // something else, so no code is taken from it and the refusal is unknown. The domain is compared
  // exactly, letter case included.
  const Row rows[] = {
      {std::nullopt, std::nullopt, StaffDeviceKeyRefusal::unknown, "no error"},
      {AuthenticationError{std::string(laErrorDomain), -2}, LAErrorCode::userCancel, StaffDeviceKeyRefusal::canceled,
       "authentication domain"},
      {AuthenticationError{"NSOSStatusErrorDomain", -2}, std::nullopt, StaffDeviceKeyRefusal::unknown,
       "same code in another domain"},
      {AuthenticationError{"com.apple.localauthentication", -2}, std::nullopt, StaffDeviceKeyRefusal::unknown,
       "domain differs in letter case"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(staffDeviceKeyLAErrorCode(row.error), row.code) << row.why;
    EXPECT_EQ(staffDeviceKeyRefusal(row.error), row.refusal) << row.why;
  }
}

TEST(StaffDeviceKeyAvailability, FollowsTheEnclaveAndTheBiometricCheck) {
  using R = StaffDeviceKeyReplyBody;
  // code is the error that came with a failed biometric check; it is nullopt when there was none.
  struct Row {
    bool enclave;
    bool canEvaluate;
    std::optional<LAErrorCode> code;
    R answer;
    const char* why;
  };
  // The enclave is decided first: without it the answer is unavailable whatever the check said. A
  // lockout still answers available, with a reason, because fingers are enrolled. A code without a
  // reason of its own, such as passcodeNotSet, gives false and leaves the reason member out.
  const Row rows[] = {
      {false, true, std::nullopt, R{{"available", false}, {"reason", std::string("unavailable")}}, "no enclave"},
      {false, false, LAErrorCode::biometryLockout, R{{"available", false}, {"reason", std::string("unavailable")}},
       "no enclave wins over a lockout"},
      {true, true, std::nullopt, R{{"available", true}}, "ready"},
      {true, false, LAErrorCode::biometryLockout, R{{"available", true}, {"reason", std::string("lockout")}},
       "locked out but enrolled"},
      {true, false, LAErrorCode::biometryNotEnrolled, R{{"available", false}, {"reason", std::string("notEnrolled")}},
       "no finger"},
      {true, false, LAErrorCode::biometryNotAvailable, R{{"available", false}, {"reason", std::string("unavailable")}},
       "no sensor"},
      {true, false, LAErrorCode::passcodeNotSet, R{{"available", false}}, "another code"},
      {true, false, std::nullopt, R{{"available", false}}, "no code"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(staffDeviceKeyAvailability(row.enclave, row.canEvaluate, row.code), row.answer) << row.why;
  }
  // A lockout proves that fingers are enrolled, so it counts as enrolled although the check itself
  // failed.
  EXPECT_TRUE(staffDeviceKeyBiometryEnrolled(false, LAErrorCode::biometryLockout));
  EXPECT_FALSE(staffDeviceKeyBiometryEnrolled(false, LAErrorCode::biometryNotEnrolled));
  for (auto reason : {StaffDeviceKeyUnavailableReason::notEnrolled, StaffDeviceKeyUnavailableReason::unavailable,
                      StaffDeviceKeyUnavailableReason::lockout}) {
    EXPECT_EQ(staffDeviceKeyUnavailableReasonFromRawValue(toRawValue(reason)), reason);
  }
}

TEST(StaffDeviceKeySignFailure, AChangedOrUnknownEnrolmentInvalidatesTheKey) {
  using Bytes = std::optional<std::vector<std::uint8_t>>;
  // found tells whether the key's item was there; the two states are the enrolment saved when the
  // key was made and the one read after the failure.
  struct Row {
    bool found;
    Bytes atCreation;
    Bytes now;
    StaffDeviceKeyRefusal refusal;
    const char* why;
  };
  // Only a key that was found, with both states present and equal, gives unknown. With a state
  // missing on either side nothing shows that the fingers are the same, so the key counts as
  // invalidated. Two empty states are present and equal, which is not the same as two missing
  // ones.
  const Row rows[] = {
      {true, state({1, 2}), state({1, 2}), StaffDeviceKeyRefusal::unknown, "same fingers: some other fault"},
      {true, state({1, 2}), state({1, 3}), StaffDeviceKeyRefusal::invalidated, "fingers changed"},
      {true, std::nullopt, state({1, 2}), StaffDeviceKeyRefusal::invalidated, "no state saved at creation"},
      {true, state({1, 2}), std::nullopt, StaffDeviceKeyRefusal::invalidated, "no state now"},
      {false, state({1, 2}), state({1, 2}), StaffDeviceKeyRefusal::invalidated, "key item missing"},
      {true, state({}), state({}), StaffDeviceKeyRefusal::unknown, "two empty states are equal"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(staffDeviceKeySignFailure(row.found, row.atCreation, row.now), row.refusal) << row.why;
  }
}

TEST(StaffDeviceKeyReply, ResultHasABodyRefusalHasOnlyItsCode) {
  auto result = staffDeviceKeyReply(StaffDeviceKeyAnswer::result({{"keyAlias", std::string("a")}}));
  EXPECT_EQ(result.body, (StaffDeviceKeyReplyBody{{"keyAlias", std::string("a")}}));
  EXPECT_FALSE(result.error);

  auto empty = staffDeviceKeyReply(StaffDeviceKeyAnswer::result({}));
  // An empty body must stay distinct from no body, which marks a refusal. ASSERT is needed because
  // the next line dereferences it.
  ASSERT_TRUE(empty.body) << "an empty result is still a result";
  EXPECT_TRUE(empty.body->empty());
  EXPECT_FALSE(empty.error);

  // Runs over the full list of refusals, so one added there is checked here too.
  for (auto refusal : allStaffDeviceKeyRefusals) {
    auto reply = staffDeviceKeyReply(StaffDeviceKeyAnswer::refused(refusal));
    EXPECT_FALSE(reply.body);
    EXPECT_EQ(reply.error, std::string(toRawValue(refusal)));
  }
}

TEST(StaffDeviceKeyReply, JsonTextKeepsStringsAndBooleansApart) {
  StaffDeviceKeyReplyBody body{{"reason", std::string("lockout")}, {"available", true}, {"quote", std::string("a\"b")}};
  // The members are given out of order and come out sorted by name. The boolean stands without
  // quotes, and the quote inside the string is escaped.
  EXPECT_EQ(staffDeviceKeyReplyJson(body), R"({"available":true,"quote":"a\"b","reason":"lockout"})");
  EXPECT_EQ(staffDeviceKeyReplyJson({}), "{}");
}
