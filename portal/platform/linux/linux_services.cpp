#include "portal/platform/linux/linux_services.hpp"

#include "portal/platform/linux/gobject_ptr.hpp"

#include <gio/gio.h>

#include <cstdio>

namespace qlm::gtk {

namespace {
linux_backend::GObjectPtr<GFile> fileFor(const Url& fileUrl) {
  if (!fileUrl.isFileUrl()) return {};
  auto path = fileUrl.standardizedPath();
  if (!path || path->empty() || (*path)[0] != '/') return {};
  return linux_backend::GObjectPtr<GFile>::adopt(g_file_new_for_path(path->c_str()));
}

std::optional<GFileType> typeOf(GFile* file, GFileQueryInfoFlags flags, bool& missing) {
  GError* error = nullptr;
  auto info = linux_backend::GObjectPtr<GFileInfo>::adopt(
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, flags, nullptr, &error));
  missing = false;
  if (!info) {
    missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
              g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY);
    g_error_free(error);
    return std::nullopt;
  }
  return g_file_info_get_file_type(info.get());
}
}  // namespace

FileKind GioTrash::kindOf(const Url& fileUrl) {
  auto owned = fileFor(fileUrl);
  GFile* file = owned.get();
  if (file == nullptr) return FileKind::unreadable;
  bool missing = false;
  auto own = typeOf(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, missing);
  FileKind kind = FileKind::unreadable;
  if (!own) {
    kind = missing ? FileKind::absent : FileKind::unreadable;
  } else if (*own == G_FILE_TYPE_REGULAR) {
    kind = FileKind::regularFile;
  } else if (*own == G_FILE_TYPE_SYMBOLIC_LINK) {
    // A link counts as what it points to; a dangling one still takes the name.
    auto target = typeOf(file, G_FILE_QUERY_INFO_NONE, missing);
    kind = target && *target == G_FILE_TYPE_REGULAR ? FileKind::regularFile : FileKind::other;
  } else {
    kind = FileKind::other;
  }
  return kind;
}

bool GioTrash::moveToTrash(const Url& fileUrl) {
  auto file = fileFor(fileUrl);
  if (!file) return false;
  GError* error = nullptr;
  const bool moved = g_file_trash(file.get(), nullptr, &error);
  if (!moved) {
    std::fprintf(stderr, "[qlm] file not moved to the trash (%s %d)\n", g_quark_to_string(error->domain), error->code);
    g_error_free(error);
  }
  return moved;
}

void GioSystemOpener::open(const Url& url) {
  GError* error = nullptr;
  const std::string address = url.absoluteString();
  auto context = linux_backend::GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  for (const auto& name : ownVariables_) g_app_launch_context_unsetenv(context.get(), name.c_str());
  if (!g_app_info_launch_default_for_uri(address.c_str(), context.get(), &error)) {
    const std::string line = std::string("[qlm] address not opened (") + g_quark_to_string(error->domain) + " " +
                             std::to_string(error->code) + ")";
    log_.writeLine(line);
    g_error_free(error);
  }
}

void StandardErrorLog::writeLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

PreferencesDefaults::PreferencesDefaults(std::optional<linux_backend::PreferencesFile> file) : file_(std::move(file)) {
  if (file_) store_ = file_->read();
}

PlistStore PreferencesDefaults::dictionaryRepresentation() const { return file_ ? file_->read() : store_; }

void PreferencesDefaults::set(const std::string& key, const PlistValue& value) { setValues({{key, value}}); }

void PreferencesDefaults::setValues(const PlistStore& entries) {
  // On top of what the file holds now, so that keys another process wrote stay.
  if (file_) store_ = file_->read();
  const PlistStore before = store_;
  for (const auto& [key, value] : entries) store_.insert_or_assign(key, value);
  // Each rewrite costs two flushes to disk; an unchanged file needs none.
  if (file_ && store_ != before) file_->write(store_);  // a failure is logged by the file, with its reason
}

void LauncherDockTile::setBadgeLabel(const std::optional<std::string>& label, std::int64_t count) {
  // The bus is looked up at the first badge, not at start.
  if (!tried_) {
    tried_ = true;
    badge_ = linux_backend::LauncherBadge::onSessionBus(desktopFileId_);
  }
  if (badge_) badge_->setBadge(label, count);
}

}  // namespace qlm::gtk
