#pragma once
// The newest mark kept per queue, as stored in the preferences and as sent
// back to the page. The stored record is read tolerantly: a damaged entry
// only drops that kind back to "never seen".
#include "portal/core/admin_alert_kind.hpp"
#include "portal/core/plist_value.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <map>
#include <optional>

namespace qlm {

using AdminAlertMarks = std::map<AdminAlertKind, std::int64_t>;

// The page-message integer rule applied to a stored value: a number (never a
// boolean), finite, whole, of magnitude at most 2^53 - 1.
std::optional<std::int64_t> alertJSONInteger(const std::optional<PlistValue>& value);

// Anything but a dictionary gives no marks; entries that are not positive integers are dropped.
AdminAlertMarks readAdminAlertMarks(const std::optional<PlistValue>& stored);
// One entry per kept kind: raw value → mark.
PlistDictionary adminAlertMarksRecord(const AdminAlertMarks& marks);

// {"v":1,"rid":rid,"marks":{raw value: mark, ...}}
boost::json::object adminAlertReply(std::int64_t rid, const AdminAlertMarks& marks);

}  // namespace qlm
