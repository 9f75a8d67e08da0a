#pragma once
// Removing system packages through PackageKit (org.freedesktop.PackageKit on
// the system bus), which asks polkit for an administrator itself.
#include <chrono>
#include <string>
#include <vector>

namespace qlm {

// Resolves each installed package by name ("quellmoor", an ":arch" suffix is
// dropped) and removes them in one transaction, without their dependencies'
// reverse dependencies. True only when PackageKit reports success; false
// when it is missing, a name does not resolve to an installed package, the
// administrator's authentication is cancelled or refused, or the removal is
// cancelled because `limit` passed (unless PackageKit finishes it anyway).
bool removeWithPackageKit(const std::vector<std::string>& packages, std::chrono::seconds limit);

}  // namespace qlm
