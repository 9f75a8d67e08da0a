#include "portal/platform/linux/files/pending_store.hpp"
#include "portal/platform/linux/files/xdg_folders.hpp"

#include "portal/core/page_message.hpp"

#include <boost/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qlm::linux_backend {

bool PendingNotification::operator==(const PendingNotification& other) const {
  const auto& a = content;
  const auto& b = other.content;
  return identifier == other.identifier && dueMs == other.dueMs && a.title == b.title && a.body == b.body &&
         a.sound == b.sound && a.userInfoKey == b.userInfoKey && a.userInfoValue == b.userInfoValue &&
         a.threadIdentifier == b.threadIdentifier;
}

namespace {
bool plainName(std::string_view text, std::size_t maxBytes) {
  if (text.empty() || text.size() > maxBytes) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool isBundleId(std::string_view id) {
  return plainName(id, 255) && id.find("..") == std::string_view::npos && id[0] != '.';
}

std::optional<PendingNotification> entryFrom(const boost::json::value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  if (!hasExactKeys(object, {"id", "title", "body", "sound", "infoKey", "infoValue", "thread", "due"})) {
    return std::nullopt;
  }
  const auto* sound = object.if_contains("sound");
  const auto due = jsonInteger(object.at("due"));
  if (!sound || !sound->is_bool() || !due) return std::nullopt;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const auto* found = object.if_contains(key);
    if (!found || !found->is_string() || found->get_string().size() > pendingTextMaxBytes) return std::nullopt;
    return std::string(found->get_string());
  };
  auto id = text("id");
  auto title = text("title");
  auto body = text("body");
  auto key = text("infoKey");
  auto info = text("infoValue");
  auto thread = text("thread");
  if (!id || !title || !body || !key || !info || !thread || !isStoredIdentifier(*id)) return std::nullopt;
  PendingNotification entry;
  entry.identifier = *id;
  entry.content = {*title, *body, sound->get_bool(), *key, *info, *thread};
  entry.dueMs = *due;
  return entry;
}
}  // namespace

bool isStoredIdentifier(std::string_view identifier) {
  if (!identifier.starts_with("qlm-reminder-") && !identifier.starts_with("qlm-alert-")) return false;
  if (identifier.size() > 64) return false;
  for (char c : identifier) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::optional<std::filesystem::path> pendingStorePath(std::string_view bundleId) {
  if (!isBundleId(bundleId)) return std::nullopt;
  const auto base = linux_backend::xdgFolder("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / std::string(bundleId) / "pending-notifications.json";
}

std::string pendingStoreText(const std::vector<PendingNotification>& pending) {
  boost::json::array entries;
  for (const auto& entry : pending) {
    const auto& c = entry.content;
    entries.push_back(boost::json::object{{"id", entry.identifier},
                                          {"title", c.title},
                                          {"body", c.body},
                                          {"sound", c.sound},
                                          {"infoKey", c.userInfoKey},
                                          {"infoValue", c.userInfoValue},
                                          {"thread", c.threadIdentifier},
                                          {"due", entry.dueMs}});
  }
  return boost::json::serialize(boost::json::object{{"v", 1}, {"pending", std::move(entries)}});
}

std::optional<std::vector<PendingNotification>> readPendingStoreText(std::string_view text) {
  auto message = PageMessage::read(ScriptBody::ofText(std::string(text)), pendingStoreMaxBytes);
  if (!message || !message->hasKeys({"v", "pending"}) || !message->isVersionOne()) return std::nullopt;
  const auto* list = message->find("pending");
  if (!list || !list->is_array() || list->get_array().size() > pendingStoreMaxEntries) return std::nullopt;
  std::vector<PendingNotification> pending;
  for (const auto& value : list->get_array()) {
    auto entry = entryFrom(value);
    if (!entry) return std::nullopt;
    for (const auto& earlier : pending) {
      if (earlier.identifier == entry->identifier) return std::nullopt;
    }
    pending.push_back(std::move(*entry));
  }
  return pending;
}

namespace {
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}
}  // namespace

bool replaceFile(const std::filesystem::path& path, std::string_view bytes, std::string* failure) {
  auto fail = [&](const char* step) {
    if (failure) *failure = std::string(step) + " (errno " + std::to_string(errno) + ")";
    return false;
  };
  std::error_code error;
  const auto folder = path.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return fail("folder not created");
  auto temp = path;
  temp += ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("not opened");
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    fail("not written");
    ::unlink(temp.c_str());
    return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::vector<PendingNotification> PendingStore::read() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char chunk[8192];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > pendingStoreMaxBytes) break;
  }
  auto pending = readPendingStoreText(bytes);
  if (!pending) {
    std::fputs("[qlm] pending notifications unreadable, starting without them\n", stderr);
    return {};
  }
  return *pending;
}

bool PendingStore::write(const std::vector<PendingNotification>& pending) const {
  std::string failure;
  if (replaceFile(path_, pendingStoreText(pending), &failure)) return true;
  std::fprintf(stderr, "[qlm] pending notifications not written: %s\n", failure.c_str());
  return false;
}

}  // namespace qlm::linux_backend
