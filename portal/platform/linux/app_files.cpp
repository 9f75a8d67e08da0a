#include "portal/platform/linux/app_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace qlm::linux_backend {
namespace {

// Closes a descriptor once, keeping errno as the failing call left it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

SmallFileRead damaged(std::string reason) { return {SmallFileRead::State::damaged, {}, std::move(reason)}; }

// The file's contents with no name yet; named only once complete.
Fd unnamedFile(int folder, unsigned mode) {
#ifdef O_TMPFILE
  return Fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
#else
  (void)folder;
  (void)mode;
  errno = EOPNOTSUPP;
  return Fd();
#endif
}

// Removes a stale entry at `name` (a file, a symlink or a hard link: only the
// name goes, never what it points to). A folder there is not ours to remove.
bool clearName(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool linkUnnamed(int fd, int folder, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!clearName(folder, name)) return false;
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) continue;
    // AT_EMPTY_PATH needs a capability most users lack; /proc does the same.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

Fd freshNamedFile(int folder, const std::string& name, unsigned mode) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!clearName(folder, name)) return Fd();
    Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.ok() || errno != EEXIST) return fd;
  }
  return Fd();
}

bool fillAndFlush(int fd, std::string_view bytes) { return writeAll(fd, bytes) && ::fsync(fd) == 0; }

}  // namespace

SmallFileRead readSmallFile(const std::filesystem::path& path, std::size_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) return damaged("a symbolic link");
    return damaged("not opened, errno " + std::to_string(errno));
  }
  struct stat facts{};
  if (::fstat(fd.get(), &facts) != 0) return damaged("not examined, errno " + std::to_string(errno));
  if (!S_ISREG(facts.st_mode)) return damaged("not a regular file");
  if (static_cast<std::uintmax_t>(facts.st_size) > maxBytes) return damaged("too large");
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const auto got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return damaged("not read, errno " + std::to_string(errno));
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > maxBytes) return damaged("too large");
  }
  return {SmallFileRead::State::read, std::move(bytes), {}};
}

std::optional<std::filesystem::path> keepAside(const std::filesystem::path& path) {
  using namespace std::chrono;
  const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
  const std::string base = path.string() + ".damaged-" + std::to_string(seconds);
  for (int n = 0; n < 100; ++n) {
    const std::filesystem::path aside = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without the flag: a name checked free just before.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, error))) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return std::nullopt;
  }
  return std::nullopt;
}

bool replaceFile(const std::filesystem::path& path, std::string_view bytes, std::string* failure, unsigned mode) {
  auto fail = [&](const char* step) {
    if (failure) *failure = std::string(step) + " (errno " + std::to_string(errno) + ")";
    return false;
  };
  std::error_code error;
  const auto folderPath = path.parent_path();
  std::filesystem::create_directories(folderPath, error);
  if (error) {
    errno = error.value();
    return fail("folder not created");
  }
  Fd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return fail("folder not opened");
  const std::string name = path.filename().string();
  const std::string temp = name + ".new";
  bool named = false;
  if (Fd unnamed = unnamedFile(folder.get(), mode); unnamed.ok()) {
    if (!fillAndFlush(unnamed.get(), bytes)) return fail("not written");
    named = linkUnnamed(unnamed.get(), folder.get(), temp);
    if (!named && errno != EPERM && errno != ENOENT && errno != EXDEV) return fail("not opened");
  }
  if (!named) {
    // No O_TMPFILE here (or no way to name one): a temporary name made afresh.
    Fd fresh = freshNamedFile(folder.get(), temp, mode);
    if (!fresh.ok()) return fail("not opened");
    const bool filled = fillAndFlush(fresh.get(), bytes);
    if (!filled || ::close(fresh.release()) != 0) {
      fail("not written");
      ::unlinkat(folder.get(), temp.c_str(), 0);
      return false;
    }
  }
  if (::renameat(folder.get(), temp.c_str(), folder.get(), name.c_str()) != 0) {
    fail("not written");
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return false;
  }
  // The rename itself must reach the disk too.
  ::fsync(folder.get());
  return true;
}

}  // namespace qlm::linux_backend
