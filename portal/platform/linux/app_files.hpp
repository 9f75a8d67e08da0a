#pragma once
// Reading and replacing the small files the app keeps for itself (its
// preferences, pending notifications, autostart entry, window sizes). Whatever
// sits at a path may have been put there by someone else: a FIFO, a symlink, a
// hard link to another file, a folder. Reading never blocks and never follows
// a link; writing never opens an existing name, so nothing at the temporary
// name can stop a save or be truncated by it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qlm::linux_backend {

struct SmallFileRead {
  enum class State { missing, read, damaged };
  State state = State::missing;
  std::string bytes;  // when read
  // When damaged: what was found, for the log line (no path, no content).
  std::string reason;
};

// Opened with O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC; only a regular
// file of at most `maxBytes` is read. A symlink, FIFO, socket, device, folder
// or larger file is damaged; a missing one is missing.
SmallFileRead readSmallFile(const std::filesystem::path& path, std::size_t maxBytes);

// Renames whatever is at `path` to a new name beside it
// ("<name>.damaged-<seconds since 1970>[-n]") so that it is neither read
// again nor lost. The new name, or nothing when it could not be moved.
std::optional<std::filesystem::path> keepAside(const std::filesystem::path& path);

// Writes `bytes` to a file with no name yet (O_TMPFILE) or to a fresh
// temporary name made with O_EXCL after removing a stale entry there,
// flushes it, renames it over `path` and flushes the folder. On failure the
// old file stays and `failure` names the step and errno (no path, no content).
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, std::string* failure = nullptr,
                 unsigned mode = 0600);

}  // namespace qlm::linux_backend
