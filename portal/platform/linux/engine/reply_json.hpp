#pragma once
// A reply's result dictionary as the JSON text the bridge hands to the page.
#include "portal/core/plist_value.hpp"

#include <string>

namespace qlm::gtk {

// Strings, booleans, integers, reals, arrays and dictionaries keep their
// kinds; a real that is not finite and raw data (no JSON form) become null.
std::string replyJson(const PlistDictionary& result);

}  // namespace qlm::gtk
