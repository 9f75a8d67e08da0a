#pragma once
// The one reader of property lists from disk (XML or binary), through libplist.
#include <optional>
#include <string>
#include <string_view>

#include "uninstaller/policy/property_value.hpp"

namespace qlm {

inline constexpr std::size_t propertyListMaxBytes = 16u << 20;

std::optional<PropertyValue> parsePropertyList(std::string_view bytes);
// The top-level dictionary of the file at `path`; none when the file is
// missing, larger than propertyListMaxBytes, malformed or not a dictionary.
std::optional<PropertyDict> readPropertyListFile(const std::string& path);

// Bytes of a regular file of at most `maxBytes`; a symlink as the last
// component is refused unless `followLink`.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool followLink = false);

}  // namespace qlm
