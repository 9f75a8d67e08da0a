#pragma once
// The checks an administrator's move makes before it touches a bundle. The
// helper makes them itself, as root, on descriptors it keeps until the move;
// the program makes the same ones first, so that a move the helper would
// refuse never costs the user a password prompt.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "uninstaller/linux/trash_mover.hpp"
#include "uninstaller/policy/discovery_rules.hpp"

namespace qlm {

// A bundle that passed every check, held open from the check to the move.
struct CheckedBundle {
  std::unique_ptr<Folder> parent;
  std::unique_ptr<Folder> bundle;
  std::string name;
  GivableItems givable;  // what may go to the user afterwards
};

// Why a bundle was refused (a short reason for the diagnostics).
struct BundleRefusal {
  const char* reason;
};

// `path` must be a clean absolute path the uninstaller may list for `home`,
// reached without any symlink; the bundle a real folder owned by root or by
// `user`; and its Info.plist (or that of the app it wraps), read through the
// open folders without following links, must name a bundle identifier that
// the uninstaller classifies as the practice's: one of the rules' apps, or
// without rules one of the app table.
std::variant<CheckedBundle, BundleRefusal> checkPracticeBundle(const std::string& path, const std::string& home,
                                                               uid_t user, const std::optional<DiscoveryRules>& rules);

// The bundle identifier in the Info.plist of the open bundle folder, none
// when there is no readable one.
std::optional<std::string> bundleIdentifierAt(int bundleFd);

// The trash at `path` for an administrator's move: inside `home`, reached
// without symlinks, with its files and info folders, all three owned by
// `user` and writable by no one else.
struct CheckedTrash {
  std::unique_ptr<Folder> top, files, info;
};
std::optional<CheckedTrash> checkUserTrash(const std::string& path, const std::string& home, uid_t user);

// The user's home folder with every link resolved, from the account
// database; none when it is missing or is the root folder.
std::optional<std::string> resolvedHomeOf(uid_t user);

}  // namespace qlm
