#include "uninstaller/policy/trash_naming.hpp"

#include <ctime>
#include <set>

#include "uninstaller/policy/platform_words.hpp"
#include "uninstaller/policy/uninstall_policy.hpp"

namespace qlm::UninstallPolicy {

std::vector<std::pair<std::string, std::string>> trashDestinations(const std::vector<std::string>& paths,
                                                                   std::string_view trash, const ExistsCheck& exists) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Nothing has moved yet while names are chosen, so exists cannot see names given out earlier in
  // this call. Without this set, two copies called Quellmoor.app would both get the same
  // destination.
  std::set<std::string> taken;
  std::string folder(trash);
  for (const auto& path : paths) {
    std::string name = lastComponent(path);
    std::string base = withoutExtension(name);
    std::string destination = folder + "/" + name;
    // The number is added to the bare base each time, so a third clash gives "Quellmoor 3.app" and
    // not "Quellmoor 2 3.app". The loop ends only once exists answers false for a name not yet
    // taken.
    for (int n = 2; exists(destination) || taken.count(destination) > 0; ++n) {
      destination = folder + "/" + base + " " + std::to_string(n) + ".app";
    }
    taken.insert(destination);
    pairs.emplace_back(path, destination);
  }
  return pairs;
}

std::string administratorPrompt(std::size_t count) {
  if (count == 1) {
    return "Quellmoor Uninstaller needs " + std::string(platformWords().administratorPassword) +
           " to move a copy the installer put in Applications to the Trash.";
  }
  return "Quellmoor Uninstaller needs " + std::string(platformWords().administratorPassword) + " to move " +
         std::to_string(count) + " copies the installer put in Applications to the Trash.";
}

}  // namespace qlm::UninstallPolicy

namespace qlm::UninstallPolicy {

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9" and a space "%20". A line feed
// becomes "%0A", which keeps a path on its single line in trashInfoText.
std::string percentEncodedPath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : path) {
    // Plain char may be signed; without the cast a byte above 0x7F could turn negative and index
    // outside hex.
    auto byte = static_cast<unsigned char>(c);
    bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xf];
    }
  }
  return encoded;
}

bool isTrashDeletionDate(std::string_view text) {
  if (text.size() != 19) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The '0' stands for any digit; the other expected characters must match exactly.
    char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0' ? text[i] < '0' || text[i] > '9' : text[i] != expected) return false;
  }
  // Needs the shape check above: it subtracts '0' without looking, so a non-digit would give a
  // wrong number.
  auto field = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm date{};
  date.tm_year = field(0, 4) - 1900;
  date.tm_mon = field(5, 2) - 1;
  date.tm_mday = field(8, 2);
  date.tm_hour = field(11, 2);
  date.tm_min = field(14, 2);
  date.tm_sec = field(17, 2);
  // timegm rewrites its argument, so it gets a copy and the fields as written stay available for
  // comparison. 2023-02-29 comes back as 1 March and is refused.
  std::tm normalized = date;
  timegm(&normalized);
  // timegm rolls 31 April over into May: a changed field was out of range.
  return date.tm_mon >= 0 && date.tm_mon < 12 && date.tm_mday >= 1 && normalized.tm_mon == date.tm_mon &&
         normalized.tm_mday == date.tm_mday && date.tm_hour <= 23 && date.tm_min <= 59 && date.tm_sec <= 59;
}

std::string fileURL(std::string_view path) { return "file://" + percentEncodedPath(path); }

// The date is inserted unchanged, so the caller must pass one already in the record's form.
std::string trashInfoText(std::string_view originalPath, std::string_view deletionDate) {
  return "[Trash Info]\nPath=" + percentEncodedPath(originalPath) + "\nDeletionDate=" + std::string(deletionDate) +
         "\n";
}

}  // namespace qlm::UninstallPolicy
