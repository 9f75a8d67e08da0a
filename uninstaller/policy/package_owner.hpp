#pragma once
// Copies that the system's package manager installed: they are removed
// through it, never moved to the Trash behind its back (dpkg would list
// the package as installed with its files missing).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::UninstallPolicy {

// The packages that own `path`, read from `dpkg-query -S -- <path>`'s output
// ("package: path", or "a, b: path" for a folder several share). None when
// no line names exactly that path. Owned but empty when a line names it with
// something that is no package name: the copy is still the package
// manager's, there is only no name to show.
std::optional<std::vector<std::string>> dpkgOwner(std::string_view queryOutput, std::string_view path);

// Whether `name` is a Debian package name (lowercase letters, digits, "+",
// "-" and ".", at least two, starting with a letter or digit); also with an
// architecture qualifier (":amd64").
bool isPackageName(std::string_view name);

// The command a user types to remove the packages.
std::string packageRemovalCommand(const std::vector<std::string>& packages);

}  // namespace qlm::UninstallPolicy
