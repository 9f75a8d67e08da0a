#include "portal/platform/linux/gtk/linux_settings_services.hpp"

#include "portal/platform/linux/app_files.hpp"
#include "portal/platform/linux/preferences_file.hpp"

#include <glib.h>
#include <unistd.h>

#include <string>

namespace qlm::gtk {

namespace {
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t limit) {
  auto read = linux_backend::readSmallFile(path, limit);
  if (read.state != linux_backend::SmallFileRead::State::read) return std::nullopt;
  return std::move(read.bytes);
}

// Whether the folder could take a new file: it is a writable folder, or it
// is missing and its nearest existing parent is one.
bool folderWritable(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path at = folder;
  while (!at.empty()) {
    const auto status = std::filesystem::status(at, error);
    if (std::filesystem::exists(status)) {
      // The first ancestor that exists decides. Making a file in a folder takes search permission
      // as well as write permission, hence both bits.
      return std::filesystem::is_directory(status) && ::access(at.c_str(), W_OK | X_OK) == 0;
    }
    // The root is its own parent, so without this check the climb would never end.
    if (at == at.parent_path()) return false;
    at = at.parent_path();
  }
  return false;
}
}  // namespace

FileAppBundle::FileAppBundle(const std::optional<std::filesystem::path>& infoPlist) {
  if (!infoPlist) return;
  auto bytes = readSmallFile(*infoPlist, linux_backend::preferencesFileMaxBytes);
  if (!bytes) return;
  if (auto store = linux_backend::readPlistStore(*bytes)) info_ = PlistDictionary(store->begin(), store->end());
}

GlibBackgroundQueue::GlibBackgroundQueue() {
  // One thread at most, so closures never overlap and a slow one holds up those behind it.
  pool_ = g_thread_pool_new(
      +[](gpointer data, gpointer) {
        auto* work = static_cast<UniqueFunction<void()>*>(data);
        (*work)();
        delete work;
      },
      nullptr, 1, FALSE, nullptr);
}

GlibBackgroundQueue::~GlibBackgroundQueue() {
  // Not immediate, but waiting: queued closures run first, and this blocks until the last one
  // returns.
  if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
}

void GlibBackgroundQueue::async(UniqueFunction<void()> work) {
  if (pool_ == nullptr) return;
  // The pool carries bare pointers, so the closure moves to the heap here and the worker deletes
  // it after running it.
  g_thread_pool_push(pool_, new UniqueFunction<void()>(std::move(work)), nullptr);
}

std::optional<std::filesystem::path> XdgLoginItem::entryPath() const {
  if (!facts_) return std::nullopt;
  auto folder = linux_backend::autostartFolder();
  if (!folder) return std::nullopt;
  return *folder / (facts_->desktopId + ".desktop");
}

LoginItemStatus XdgLoginItem::status() const {
  auto path = entryPath();
  if (!path) return LoginItemStatus::notFound;
  if (auto text = readSmallFile(*path, 64 * 1024); text && linux_backend::autostartEntryEnabled(*text)) {
    return LoginItemStatus::enabled;
  }
  return folderWritable(path->parent_path()) ? LoginItemStatus::notRegistered : LoginItemStatus::requiresApproval;
}

bool XdgLoginItem::registerItem() {
  auto path = entryPath();
  auto text = facts_ ? linux_backend::autostartEntry(*facts_) : std::nullopt;
  if (!path || !text) return false;
  // Written whole and renamed over the entry: the desktop never reads half of one.
  std::string failure;
  if (!linux_backend::replaceFile(*path, *text, &failure, 0644)) {
    log_.writeLine("[qlm] autostart entry not written: " + failure);
    return false;
  }
  return true;
}

bool XdgLoginItem::unregister() {
  auto path = entryPath();
  if (!path) return false;
  std::error_code error;
  // Removing an entry that is not there sets no error, so it counts as success.
  std::filesystem::remove(*path, error);
  if (error) {
    log_.writeLine("[qlm] autostart entry not removed");
    return false;
  }
  return true;
}

void XdgLoginItem::openSystemSettingsLoginItems() {
  auto path = entryPath();
  if (!path) return;
  // The autostart folder, or the nearest folder of it that exists.
  std::filesystem::path folder = path->parent_path();
  std::error_code error;
  while (!folder.empty() && !std::filesystem::is_directory(folder, error) && folder != folder.parent_path()) {
    folder = folder.parent_path();
  }
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  if (auto url = Url::parse(uri)) opener_.open(*url);
  g_free(uri);
}

}  // namespace qlm::gtk
