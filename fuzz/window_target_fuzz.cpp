// Any address text, in both flavors: classification never fails and agrees
// with the decisions built on it.
#include "portal/core/app_flavor.hpp"
#include "portal/core/media_capture_origin.hpp"
#include "portal/core/url.hpp"
#include "portal/navigation/window_target.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This is a view into the fuzzer's buffer, with no copy and no terminating zero. Text that does
  // not parse leaves url empty, and that is classified too.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = qlm::Url::parse(text);
  const qlm::MediaCaptureOrigin practice("https", "portal.example.org", 0);
  for (const qlm::AppFlavor* flavor : {&qlm::AppFlavor::client(), &qlm::AppFlavor::admin()}) {
    const qlm::WindowTarget target = qlm::windowTarget(url, practice, *flavor);
    if (url) {
      // The check runs one way: a blank document must be classed as blank, but a blank target does
      // not have to come from one. The handoff check below works alike.
      if (qlm::isBlankDocument(*url) && target != qlm::WindowTarget::blank) std::abort();
      if (qlm::isHandoff(*url) && target != qlm::WindowTarget::handoff) std::abort();
    }
    // Both targets stand for the practice's own pages, so they need a parsed address with exactly
    // its origin. Testing url first keeps the dereference from touching an empty optional.
    if (target == qlm::WindowTarget::appPage || target == qlm::WindowTarget::practiceSite) {
      if (!url || qlm::MediaCaptureOrigin::fromUrl(*url) != practice) std::abort();
    }
    // With these flags set, no target may open a window or be handed to the system, whatever the
    // address or flavor.
    if (qlm::newWindowDecision(target, true, true, true) != qlm::WindowDecision::refuse) std::abort();
    if (qlm::handsToSystem(target, true)) std::abort();
  }
  return 0;
}
