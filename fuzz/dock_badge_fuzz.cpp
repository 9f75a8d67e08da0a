// Any text a page could post on the Dock badge channel: the parser must never
// crash, and whatever it accepts must be a count the label rule can show.
#include "portal/bridge/dock_badge.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto count = qlm::parseDockBadgeMessage(qlm::ScriptBody::ofText(std::move(text)));
  if (!count) return 0;
  if (*count < 0 || *count > qlm::dockBadgeCountMax || size > qlm::dockBadgeMessageMaxBytes) __builtin_trap();
  auto label = qlm::dockBadgeLabel(*count);
  if (label && label->size() > 3) __builtin_trap();
  return 0;
}
