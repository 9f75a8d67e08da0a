#include "portal/platform/linux/preferences_file.hpp"
#include "portal/platform/linux/app_files.hpp"
#include "portal/platform/linux/xdg_folders.hpp"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qlm::linux_backend {
namespace {

// plist_t is a plain void pointer, so the unique_ptr needs this deleter. Freeing the root frees
// the whole tree.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

plist_t toNode(const PlistValue& value);

plist_t dictionaryNode(const PlistDictionary& dictionary) {
  plist_t node = plist_new_dict();
  // The dictionary takes over the new child node, so it must not be freed here.
  for (const auto& [key, item] : dictionary) plist_dict_set_item(node, key.c_str(), toNode(item));
  return node;
}

plist_t toNode(const PlistValue& value) {
  // std::visit needs an overload for each kind of value PlistValue can hold. A new kind needs one
  // here and a case in fromNode.
  struct Visitor {
    plist_t operator()(const std::string& v) const { return plist_new_string(v.c_str()); }
    plist_t operator()(bool v) const { return plist_new_bool(v ? 1 : 0); }
    // The library keeps integers unsigned but writes them back signed.
    plist_t operator()(std::int64_t v) const { return plist_new_uint(static_cast<std::uint64_t>(v)); }
    plist_t operator()(double v) const { return plist_new_real(v); }
    plist_t operator()(const PlistArray& v) const {
      plist_t node = plist_new_array();
      for (const PlistValue& item : v) plist_array_append_item(node, toNode(item));
      return node;
    }
    plist_t operator()(const PlistDictionary& v) const { return dictionaryNode(v); }
    plist_t operator()(const PlistData& v) const {
      // The length is passed along, so zero bytes inside the data survive.
      return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
    }
  };
  return std::visit(Visitor{}, value.value);
}

std::optional<PlistValue> fromNode(plist_t node, int depth);

// Reads the entries of one dictionary node; `depth` is that node's own level, and its values are
// one deeper. The library hands out each key as a copy to be freed here, while the item still
// belongs to the tree.
std::optional<PlistDictionary> dictionaryFrom(plist_t node, int depth) {
  PlistDictionary dictionary;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  if (iter == nullptr) return dictionary;
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(node, iter, &key, &item);
    // The library marks the end with null pointers. Freeing a null key does nothing.
    if (key == nullptr || item == nullptr) {
      std::free(key);
      break;
    }
    // A value that fromNode refuses is left out together with its key, and the other entries are
    // kept.
    if (std::optional<PlistValue> value = fromNode(item, depth + 1))
      dictionary.insert_or_assign(key, std::move(*value));
    std::free(key);
  }
  std::free(iter);
  return dictionary;
}

std::optional<PlistValue> fromNode(plist_t node, int depth) {
  // Bounds the recursion, so a deeply nested file cannot exhaust the stack. The root dictionary is
  // level 0 and its values are level 1.
  if (depth > preferencesMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return PlistValue(v != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // The cast restores the sign: -1 is held as 18446744073709551615 and becomes -1 again.
      return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PlistValue(v);
    }
    case PLIST_STRING: {
      char* v = nullptr;
      plist_get_string_val(node, &v);
      // Copied into the value before the library's buffer is freed; a null buffer gives an empty
      // string.
      PlistValue value(std::string(v != nullptr ? v : ""));
      std::free(v);
      return value;
    }
    case PLIST_DATA: {
      char* v = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &v, &length);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(v);
      PlistValue value(bytes != nullptr ? PlistData(bytes, bytes + length) : PlistData());
      std::free(v);
      return value;
    }
    case PLIST_ARRAY: {
      PlistArray array;
      std::uint32_t size = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < size; ++i) {
        // Refused items are skipped and later ones move up: a string, a date and a number become
        // an array of two.
        if (std::optional<PlistValue> item = fromNode(plist_array_get_item(node, i), depth + 1)) {
          array.push_back(std::move(*item));
        }
      }
      return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
      // Passes its own depth unchanged, because dictionaryFrom adds the one for the children.
      std::optional<PlistDictionary> dictionary = dictionaryFrom(node, depth);
      if (!dictionary) return std::nullopt;
      return PlistValue(std::move(*dictionary));
    }
    // Node types without a case above, such as dates, have no PlistValue form here.
    default: return std::nullopt;
  }
}

// The id is used as a folder name under the configuration folder, so slashes, "..", and a dot at
// either end are refused.
bool isBundleId(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.back() == '.' || id.size() > 255) return false;
  for (char c : id) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!plain) return false;
  }
  return id.find("..") == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> preferencesPath(std::string_view bundleId) {
  if (!isBundleId(bundleId)) return std::nullopt;
  const auto base = linux_backend::xdgFolder("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / std::string(bundleId) / "preferences.plist";
}

std::string plistXml(const PlistStore& store) {
  PlistPtr root(dictionaryNode(PlistDictionary(store.begin(), store.end())));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  std::string text = xml != nullptr ? std::string(xml, length) : std::string();
  plist_mem_free(xml);
  return text;
}

std::optional<PlistStore> readPlistStore(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > preferencesFileMaxBytes) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed, nullptr);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  std::optional<PlistDictionary> dictionary = dictionaryFrom(root.get(), 0);
  if (!dictionary) return std::nullopt;
  return PlistStore(dictionary->begin(), dictionary->end());
}

PlistStore PreferencesFile::read() const {
  auto file = readSmallFile(path_, preferencesFileMaxBytes);
  if (file.state == SmallFileRead::State::missing) return {};
  std::optional<PlistStore> store;
  if (file.state == SmallFileRead::State::read) store = readPlistStore(file.bytes);
  if (store) return *store;
  // Kept for a look later; the next write starts afresh from the defaults.
  const std::string reason = file.state == SmallFileRead::State::damaged ? file.reason : "not a property list";
  const char* kept = keepAside(path_) ? "kept aside" : "not moved";
  std::fprintf(stderr, "[qlm] preferences file unreadable (%s), %s, using defaults\n", reason.c_str(), kept);
  return {};
}

bool PreferencesFile::write(const PlistStore& store) const {
  std::string failure;
  if (replaceFile(path_, plistXml(store), &failure)) return true;
  std::fprintf(stderr, "[qlm] preferences not written: %s\n", failure.c_str());
  return false;
}

}  // namespace qlm::linux_backend
