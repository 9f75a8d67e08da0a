#include "uninstaller/policy/package_owner.hpp"

#include <vector>

namespace qlm::UninstallPolicy {
namespace {

bool isNamePart(std::string_view name) {
  if (name.size() < 2) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && (i == 0 || (c != '+' && c != '-' && c != '.'))) return false;
  }
  return true;
}

}  // namespace

bool isPackageName(std::string_view name) {
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return isNamePart(name);
  return isNamePart(name.substr(0, colon)) && isNamePart(name.substr(colon + 1));
}

std::optional<std::vector<std::string>> dpkgOwner(std::string_view queryOutput, std::string_view path) {
  std::optional<std::vector<std::string>> owners;
  bool unnamed = false;
  while (!queryOutput.empty()) {
    const auto end = queryOutput.find('\n');
    std::string_view line = queryOutput.substr(0, end);
    queryOutput = end == std::string_view::npos ? std::string_view() : queryOutput.substr(end + 1);
    // dpkg's notes of a diversion name no owner.
    if (line.starts_with("diversion by ") || line.starts_with("local diversion ")) continue;
    const auto separator = line.find(": ");
    if (separator == std::string_view::npos || line.substr(separator + 2) != path) continue;
    if (!owners) owners.emplace();
    std::string_view names = line.substr(0, separator);
    while (!names.empty()) {
      const auto comma = names.find(", ");
      const std::string_view name = names.substr(0, comma);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
      if (isPackageName(name)) {
        owners->emplace_back(name);
      } else {
        unnamed = true;
      }
    }
  }
  if (owners && unnamed) owners->clear();
  return owners;
}

std::string packageRemovalCommand(const std::vector<std::string>& packages) {
  std::string command = "sudo apt remove";
  for (const auto& package : packages) command += " " + package;
  return command;
}

}  // namespace qlm::UninstallPolicy
