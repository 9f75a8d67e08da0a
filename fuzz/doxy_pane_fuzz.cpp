// Any text the console could post on the Doxy pane channel: the parser must
// never crash, and a "show" it accepts must hold a room and a bounded box.
#include "portal/doxy/doxy_pane_frame.hpp"
#include "portal/doxy/doxy_pane_message.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace {
// A test domain, not a real service.
constexpr std::string_view doxyDomain = "doxy.example";

bool bounded(double value) { return std::isfinite(value) && std::fabs(value) <= qlm::doxyPaneMaxCoordinate; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto message = qlm::parseDoxyPaneMessage(qlm::ScriptBody::ofText(std::move(text)), doxyDomain);
  if (!message) return 0;
  if (size > qlm::doxyPaneMessageMaxBytes) __builtin_trap();
  (void)qlm::doxyPaneReply(*message, true);
  const auto* show = std::get_if<qlm::DoxyPaneShow>(&*message);
  if (!show) return 0;
  const auto& rect = show->rect;
  if (!bounded(rect.x) || !bounded(rect.y) || !bounded(rect.width) || !bounded(rect.height) || !(rect.width > 0) ||
      !(rect.height > 0) || !qlm::doxyPaneMayLoad(show->url, doxyDomain)) {
    __builtin_trap();
  }
  for (double zoom : {0.5, 1.0, 3.0}) {
    auto frame = qlm::doxyPaneFrame(rect, zoom, 1280, 800);
    if (frame && (frame->width < 1 || frame->height < 1 || frame->x < 0 || frame->y < 0 ||
                  frame->x + frame->width > 1280 || frame->y + frame->height > 800)) {
      __builtin_trap();
    }
  }
  return 0;
}
