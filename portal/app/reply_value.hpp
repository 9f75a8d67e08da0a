#pragma once
// A feature's reply object (integers, strings, nested objects) as the
// dictionary the page receives.
#include "portal/core/plist_value.hpp"

#include <boost/json/object.hpp>

namespace qlm {

PlistDictionary replyValue(const boost::json::object& object);

}  // namespace qlm
