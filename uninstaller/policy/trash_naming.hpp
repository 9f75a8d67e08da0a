#pragma once
// Names for items moved into the Trash without overwriting anything there.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qlm::UninstallPolicy {

using ExistsCheck = std::function<bool(const std::string& path)>;

// (source, destination) for each path in order: trash + "/" + name, or
// base + " 2.app", " 3.app" ... while the name exists or an earlier path of
// the same call took it.
std::vector<std::pair<std::string, std::string>> trashDestinations(const std::vector<std::string>& paths,
                                                                   std::string_view trash, const ExistsCheck& exists);

// The password prompt's text for moving `count` copies.
std::string administratorPrompt(std::size_t count);

}  // namespace qlm::UninstallPolicy

namespace qlm::UninstallPolicy {

// The record the freedesktop Trash keeps beside each trashed item;
// `deletionDate` is local time as "YYYY-MM-DDThh:mm:ss".
std::string trashInfoText(std::string_view originalPath, std::string_view deletionDate);
// Whether `text` is a deletion date as the record writes it:
// "YYYY-MM-DDThh:mm:ss" with every field in range.
bool isTrashDeletionDate(std::string_view text);
// The path percent-encoded as in a URI path ("/" kept).
std::string percentEncodedPath(std::string_view path);
// "file://" + the percent-encoded absolute path.
std::string fileURL(std::string_view path);

}  // namespace qlm::UninstallPolicy
