#include "uninstaller/linux/property_list_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <plist/plist.h>

#include "uninstaller/policy/discovery_rules.hpp"

namespace qlm {
namespace {

// Bounds the recursion in convert. The root has depth 0, so a node at depth 64 is still accepted
// and one at 65 fails the whole list.
constexpr int maxNesting = 64;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Takes ownership of a string libplist allocated: it is copied, then freed. Null becomes an empty
// string.
std::string takeString(char* text) {
  std::string value = text != nullptr ? text : "";
  std::free(text);
  return value;
}

// A child that fails makes its parent fail, up to the root. A node type without a case here does
// not fail; it becomes Other.
std::optional<PropertyValue> convert(plist_t node, int depth) {
  if (depth > maxNesting) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PropertyValue{value != 0};
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return PropertyValue{static_cast<std::int64_t>(value)};
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PropertyValue{value};
    }
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      return PropertyValue{takeString(text)};
    }
    case PLIST_ARRAY: {
      PropertyArray items;
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return PropertyValue{std::move(items)};
    }
    case PLIST_DICT: {
      PropertyDict entries;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      std::optional<PropertyValue> failed;
      bool ok = true;
      while (iter != nullptr) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        // A null value is how the library reports the end of the dictionary.
        if (value == nullptr) {
          std::free(key);
          break;
        }
        auto converted = convert(value, depth + 1);
        // The key is taken over before the result is tested, so it is freed on the failure path
        // too.
        std::string name = takeString(key);
        if (!converted) {
          ok = false;
          break;
        }
        entries.emplace(std::move(name), std::move(*converted));
      }
      // The iterator belongs to the caller, which is why the loop leaves with break and not with
      // return.
      std::free(iter);
      if (!ok) return std::nullopt;
      return PropertyValue{std::move(entries)};
    }
    default: return PropertyValue{PropertyValue::Other{}};
  }
}

}  // namespace

std::optional<PropertyValue> parsePropertyList(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > propertyListMaxBytes) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root, nullptr);
  if (root == nullptr) return std::nullopt;
  std::unique_ptr<void, PlistFree> owner(root);
  return convert(root, 0);
}

// followLink concerns only the last component of the path; links in the folders before it are
// followed either way. A file of exactly maxBytes is accepted, and a read error discards what was
// already read.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool followLink) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= maxBytes) {
    std::string bytes;
    char buffer[65536];
    bool ok = true;
    while (true) {
      auto got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      if (bytes.size() > maxBytes) {
        ok = false;  // grew while we read it
        break;
      }
    }
    if (ok) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

std::optional<PropertyDict> readPropertyListFile(const std::string& path) {
  auto bytes = readRegularFile(path, propertyListMaxBytes, true);
  if (!bytes) return std::nullopt;
  auto value = parsePropertyList(*bytes);
  if (!value || value->dict() == nullptr) return std::nullopt;
  return *value->dict();
}

std::optional<DiscoveryRules> DiscoveryRules::load(const std::string& path) {
  auto plist = readPropertyListFile(path);
  if (!plist) return std::nullopt;
  return fromPlist(*plist);
}

}  // namespace qlm
