/*
 * Turns a page's message into one of four typed requests, or nothing, and builds the reply. Size,
 * version and operation are checked before the operation's own keys, and a show request must also
 * carry an address the pane may load and a usable box.
 */
#include "portal/doxy/doxy_pane_message.hpp"

#include "portal/capture/media_capture_policy.hpp"
#include "portal/core/media_capture_origin.hpp"

#include <cmath>

namespace qlm {
namespace {

std::optional<DoxyPaneMessage> parseShow(const PageMessage& message, std::string_view doxyDomain) {
  if (!message.hasKeys({"v", "op", "url", "x", "y", "width", "height"})) return std::nullopt;
  auto text = message.string("url");
  // The length is checked before parsing, in bytes; exactly 2048 is still accepted.
  if (!text || text->size() > doxyPaneUrlMaxBytes) return std::nullopt;
  auto url = Url::parse(*text);
  if (!url || !doxyPaneMayLoad(*url, doxyDomain)) return std::nullopt;
  auto x = doxyPaneNumber(message.find("x"));
  auto y = doxyPaneNumber(message.find("y"));
  auto width = doxyPaneNumber(message.find("width"));
  auto height = doxyPaneNumber(message.find("height"));
  // A negative x or y is allowed, but the box needs a positive width and height.
  if (!x || !y || !width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
  return DoxyPaneShow{std::move(*url), {*x, *y, *width, *height}};
}

}  // namespace

std::optional<double> doxyPaneNumber(const boost::json::value* value) {
  if (!value) return std::nullopt;
  auto number = jsonNumber(*value);
  // The limit is inclusive and works both ways: 100000 and -100000 pass, 100000.5 does not.
  if (!number || !std::isfinite(*number) || std::fabs(*number) > doxyPaneMaxCoordinate) return std::nullopt;
  return number;
}

bool doxyPaneMayLoad(const Url& url, std::string_view doxyDomain) {
  auto origin = MediaCaptureOrigin::fromUrl(url);
  return origin && isVideoVisitRoom(*origin, doxyDomain);
}

std::optional<DoxyPaneMessage> parseDoxyPaneMessage(const ScriptBody& body, std::string_view doxyDomain) {
  auto message = PageMessage::read(body, doxyPaneMessageMaxBytes);
  if (!message || !message->isVersionOne()) return std::nullopt;
  auto op = message->string("op");
  if (!op) return std::nullopt;
  if (*op == "show") return parseShow(*message, doxyDomain);
  if (*op != "hide" && *op != "close" && *op != "status") return std::nullopt;
  // Extra keys refuse the request, so a "hide" that also carries "x" gives nothing.
  if (!message->hasKeys({"v", "op"})) return std::nullopt;
  if (*op == "hide") return DoxyPaneHide{};
  if (*op == "close") return DoxyPaneClose{};
  return DoxyPaneStatus{};
}

PlistDictionary doxyPaneReply(const DoxyPaneMessage& message, bool alive) {
  // `alive` matters for status only; the other requests are acknowledged whatever its value.
  if (std::holds_alternative<DoxyPaneStatus>(message)) return {{"alive", PlistValue(alive)}};
  return {{"ok", PlistValue(true)}};
}

}  // namespace qlm
