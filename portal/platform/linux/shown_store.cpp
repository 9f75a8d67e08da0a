#include "portal/platform/linux/shown_store.hpp"

#include "portal/core/page_message.hpp"
#include "portal/platform/linux/app_files.hpp"
#include "portal/platform/linux/pending_store.hpp"

#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace qlm::linux_backend {

namespace {
constexpr std::size_t identityTextMaxBytes = 256;

bool plainBundleId(std::string_view id) {
  if (id.empty() || id.size() > 255 || id[0] == '.' || id.find("..") != std::string_view::npos) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<ShownNotification> entryFrom(const boost::json::value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  if (!hasExactKeys(object, {"id", "identifier", "bus", "owner", "name", "vendor", "version"})) return std::nullopt;
  const auto id = jsonInteger(object.at("id"));
  if (!id || *id <= 0 || *id > 0xffffffffLL) return std::nullopt;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const auto& found = object.at(key);
    if (!found.is_string() || found.get_string().size() > identityTextMaxBytes) return std::nullopt;
    return std::string(found.get_string());
  };
  auto identifier = text("identifier");
  auto bus = text("bus");
  auto owner = text("owner");
  auto name = text("name");
  auto vendor = text("vendor");
  auto version = text("version");
  if (!identifier || !bus || !owner || !name || !vendor || !version || !isStoredIdentifier(*identifier)) {
    return std::nullopt;
  }
  return ShownNotification{static_cast<std::uint32_t>(*id), *identifier, {*bus, *owner, *name, *vendor, *version}};
}

}  // namespace

std::optional<std::filesystem::path> shownStorePath(std::string_view bundleId) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!plainBundleId(bundleId) || !runtime || runtime[0] != '/') return std::nullopt;
  return std::filesystem::path(runtime) / std::string(bundleId) / "shown-notifications.json";
}

std::string shownStoreText(const std::vector<ShownNotification>& shown) {
  boost::json::array entries;
  for (const auto& entry : shown) {
    entries.push_back(boost::json::object{{"id", entry.id},
                                          {"identifier", entry.identifier},
                                          {"bus", entry.server.bus},
                                          {"owner", entry.server.owner},
                                          {"name", entry.server.name},
                                          {"vendor", entry.server.vendor},
                                          {"version", entry.server.version}});
  }
  return boost::json::serialize(boost::json::object{{"v", 1}, {"shown", std::move(entries)}});
}

std::optional<std::vector<ShownNotification>> readShownStoreText(std::string_view text) {
  auto message = PageMessage::read(ScriptBody::ofText(std::string(text)), shownStoreMaxBytes);
  if (!message || !message->hasKeys({"v", "shown"}) || !message->isVersionOne()) return std::nullopt;
  const auto* list = message->find("shown");
  if (!list || !list->is_array() || list->get_array().size() > shownStoreMaxEntries) return std::nullopt;
  std::vector<ShownNotification> shown;
  for (const auto& value : list->get_array()) {
    auto entry = entryFrom(value);
    if (!entry) return std::nullopt;
    shown.push_back(std::move(*entry));
  }
  return shown;
}

std::vector<ShownNotification> ShownStore::read() const {
  // A FIFO, a device or a link in its place is never waited on or followed.
  const auto file = readSmallFile(path_, shownStoreMaxBytes);
  if (file.state == SmallFileRead::State::missing) return {};
  auto shown = file.state == SmallFileRead::State::read ? readShownStoreText(file.bytes) : std::nullopt;
  if (!shown) {
    std::fputs("[qlm] shown notifications unreadable, earlier ones stay on screen\n", stderr);
    return {};
  }
  return *shown;
}

bool ShownStore::write(const std::vector<ShownNotification>& shown) const {
  if (shown.empty()) {
    std::error_code error;
    std::filesystem::remove(path_, error);
    return !error;
  }
  std::string failure;
  if (replaceFile(path_, shownStoreText(shown), &failure)) return true;
  std::fprintf(stderr, "[qlm] shown notifications not written: %s\n", failure.c_str());
  return false;
}

}  // namespace qlm::linux_backend
