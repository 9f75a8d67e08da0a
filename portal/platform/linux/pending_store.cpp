#include "portal/platform/linux/pending_store.hpp"
#include "portal/platform/linux/app_files.hpp"
#include "portal/platform/linux/xdg_folders.hpp"

#include "portal/core/page_message.hpp"

#include <boost/json.hpp>

#include <cstdio>

namespace qlm::linux_backend {

// Compares the same eight values that pendingStoreText writes. A new stored field belongs here, in
// pendingStoreText and in the key list of entryFrom.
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

// The id becomes one folder name below the data folder, so it may hold no slash, no ".." and no
// leading dot. plainName has refused empty text before id[0] is read.
bool isBundleId(std::string_view id) {
  return plainName(id, 255) && id.find("..") == std::string_view::npos && id[0] != '.';
}

std::optional<PendingNotification> entryFrom(const boost::json::value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  // This check comes first because object.at("due") below throws when the key is missing.
  if (!hasExactKeys(object, {"id", "title", "body", "sound", "infoKey", "infoValue", "thread", "due"})) {
    return std::nullopt;
  }
  const auto* sound = object.if_contains("sound");
  const auto due = jsonInteger(object.at("due"));
  if (!sound || !sound->is_bool() || !due) return std::nullopt;
  // Gives nothing for a missing key, a value that is no string, or text over the limit. The limit
  // counts bytes, not characters: 512 pass, 513 do not.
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
  // Filled by position, so the order has to follow the fields of NotificationContent. Two swapped
  // strings would still compile.
  entry.content = {*title, *body, sound->get_bool(), *key, *info, *thread};
  entry.dueMs = *due;
  return entry;
}
}  // namespace

bool isStoredIdentifier(std::string_view identifier) {
  if (!identifier.starts_with("qlm-reminder-") && !identifier.starts_with("qlm-alert-")) return false;
  // The length includes the prefix: "qlm-alert-" takes 10 bytes and leaves 54 for the rest.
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
  // An empty list is written as an empty array, which reads back as a valid empty list and not as
  // a failure.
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
    // An identifier may occur once in the list. The plain search stays cheap because the list has
    // at most 128 entries, which makes 8128 comparisons at worst.
    for (const auto& earlier : pending) {
      if (earlier.identifier == entry->identifier) return std::nullopt;
    }
    pending.push_back(std::move(*entry));
  }
  return pending;
}

std::vector<PendingNotification> PendingStore::read() const {
  auto file = readSmallFile(path_, pendingStoreMaxBytes);
  if (file.state == SmallFileRead::State::missing) return {};
  std::optional<std::vector<PendingNotification>> pending;
  if (file.state == SmallFileRead::State::read) pending = readPendingStoreText(file.bytes);
  if (pending) return *pending;
  // Kept for a look later and never read again; the next write starts afresh.
  const std::string reason = file.state == SmallFileRead::State::damaged ? file.reason : "not our format";
  const char* kept = keepAside(path_) ? "kept aside" : "not moved";
  std::fprintf(stderr, "[qlm] pending notifications unreadable (%s), %s, starting without them\n", reason.c_str(),
               kept);
  return {};
}

bool PendingStore::write(const std::vector<PendingNotification>& pending) const {
  std::string failure;
  if (replaceFile(path_, pendingStoreText(pending), &failure)) return true;
  std::fprintf(stderr, "[qlm] pending notifications not written: %s\n", failure.c_str());
  return false;
}

}  // namespace qlm::linux_backend
