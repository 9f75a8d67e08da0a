#include "portal/platform/linux/desktop/xdg_autostart.hpp"
#include "portal/platform/linux/files/xdg_folders.hpp"

#include <cstdlib>

namespace qlm::linux_backend {
namespace {

bool hasControlCharacter(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A key file string: backslashes doubled, a leading space kept.
std::string keyFileValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::filesystem::path> autostartFolder() {
  const auto base = linux_backend::xdgFolder("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "autostart";
}

std::string desktopExecArgument(const std::string& path) {
  // Inside double quotes the desktop entry rules escape " ` $ and \ with a
  // backslash; a field code's % is doubled.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return keyFileValue(quoted);
}

std::optional<std::string> autostartEntry(const AutostartFacts& facts) {
  const std::string program = facts.executable.string();
  if (!facts.executable.is_absolute() || hasControlCharacter(program) || hasControlCharacter(facts.name) ||
      hasControlCharacter(facts.comment) || facts.name.empty()) {
    return std::nullopt;
  }
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.4\n";
  text += "Name=" + keyFileValue(facts.name) + "\n";
  if (!facts.comment.empty()) text += "Comment=" + keyFileValue(facts.comment) + "\n";
  text += "Exec=" + desktopExecArgument(program) + "\n";
  text += "TryExec=" + keyFileValue(program) + "\n";
  if (facts.icon) {
    const std::string icon = facts.icon->string();
    if (facts.icon->is_absolute() && !hasControlCharacter(icon)) text += "Icon=" + keyFileValue(icon) + "\n";
  }
  text += "Terminal=false\n";
  text += "Categories=Office;\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostartEntryEnabled(std::string_view text) {
  bool inMain = false;
  bool enabled = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return enabled;
}

}  // namespace qlm::linux_backend
