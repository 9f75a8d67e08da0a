// qlm-desktop-entry OUTPUT: writes the build flavor's desktop file, one
// action per Dock place. The program's and icon's paths are known only when
// installing, so they stay as @QLM_DESKTOP_EXEC@, @QLM_DESKTOP_TRY_EXEC@ and
// @QLM_DESKTOP_ICON@ for the install step to fill in.
#include "portal/bridge/dock_place_argument.hpp"
#include "portal/bridge/dock_places.hpp"
#include "portal/build_config.hpp"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A desktop action's id is made of ASCII letters, digits and "-".
bool isActionId(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A key file string value: backslash escapes, no control characters.
std::optional<std::string> keyFileValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '\\') out += '\\';
    out += c;
  }
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::optional<std::string> desktopEntry(const qlm::AppFlavor& flavor) {
  const bool admin = flavor.id == qlm::AppFlavor::admin().id;
  auto name = keyFileValue(flavor.name);
  if (!name) return std::nullopt;
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.4\n";
  text += "Name=" + *name + "\n";
  text += admin ? "GenericName=Provider console\n" : "GenericName=Client portal\n";
  text += admin ? "Comment=The practice's staff console\n" : "Comment=Your practice's client portal\n";
  text += "Exec=@QLM_DESKTOP_EXEC@\n";
  text += "TryExec=@QLM_DESKTOP_TRY_EXEC@\n";
  text += "Icon=@QLM_DESKTOP_ICON@\n";
  text += "Terminal=false\n";
  text += "Categories=Office;\n";
  text += admin ? "Keywords=practice;provider;staff;patients;schedule;\n"
                : "Keywords=practice;patient;appointment;therapy;messages;video;\n";
  text += "StartupNotify=true\n";
  text += "X-GNOME-SingleWindow=true\n";
  // Started over D-Bus (the service file beside it), so that a notification's
  // click reaches the app also when that click has to start it.
  text += "DBusActivatable=true\n";
  std::string actions;
  std::string groups;
  for (const qlm::DockPlace& place : qlm::dockPlaces(flavor)) {
    auto title = keyFileValue(place.title);
    if (!isActionId(place.target) || !title) return std::nullopt;
    actions += std::string(place.target) + ";";
    groups += "\n[Desktop Action " + std::string(place.target) + "]\n";
    groups += "Name=" + *title + "\n";
    groups += "Exec=@QLM_DESKTOP_EXEC@ " + qlm::dockPlaceArgument(place) + "\n";
  }
  text += "Actions=" + actions + "\n";
  return text + groups;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qlm-desktop-entry OUTPUT\n", stderr);
    return 2;
  }
  auto text = desktopEntry(qlm::buildFlavor());
  if (!text) {
    std::fputs("[qlm] a Dock place cannot be written as a desktop action\n", stderr);
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  if (!out) {
    std::fputs("[qlm] cannot write the desktop file\n", stderr);
    return 1;
  }
  return 0;
}
