// The web view on the real engine: the user agent check, strings crossing to
// the page byte-exact, and the load timeout.
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"
#include "portal/platform/linux/gtk/tests/page_server.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace qlm::gtk::test {
namespace {

class WebViewE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    openPage({400, 300});
  }
};

TEST_F(WebViewE2e, TheSessionIsEphemeralAndACustomAgentIsReadBackBeforeItCounts) {
  EXPECT_FALSE(view->hasPersistentDataStore());
  EXPECT_FALSE(view->defaultUserAgent().empty());
  const std::string agent = view->defaultUserAgent() + " QLMDesktop/2.0.5 (client)";
  EXPECT_TRUE(view->setCustomUserAgent(agent));
  EXPECT_EQ(view->customUserAgent(), agent);
  EXPECT_FALSE(view->setCustomUserAgent("broken\r\nX-Injected: 1")) << "the engine drops an agent with line breaks";
  EXPECT_EQ(view->customUserAgent(), agent);
}

TEST_F(WebViewE2e, ScriptArgumentsReachThePageByteExact) {
  view->load(*Url::parse("about:blank"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0; }, 15.0));
  const std::string awkward = "a\"b\\c'd</script>\xE2\x80\xA8\xF0\x9F\x98\x80${x}`";
  view->callAsyncJavaScript("document.title = value;", {{"value", awkward}});
  ASSERT_TRUE(spinUntil([&] { return view->title() == awkward; }, 5.0));
  view->callAsyncJavaScript("document.title = 'ran';", {{"value", std::string("\xFF\xFE")}});
  spinFor(0.3);
  EXPECT_EQ(view->title(), awkward) << "an argument that is not UTF-8 stops the script";
}

TEST_F(WebViewE2e, ALoadWithoutAnAnswerFailsAsTimedOutAfterItsTimeout) {
  GSocketListener* listener = g_socket_listener_new();
  GError* error = nullptr;
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, &error);
  ASSERT_NE(port, 0);  // accepts connections and never answers
  view->load(*Url::parse("http://127.0.0.1:" + std::to_string(port) + "/"), 0.5);
  ASSERT_TRUE(spinUntil([&] { return navigation->failure.has_value(); }, 15.0));
  EXPECT_EQ(navigation->failure->domain, "NSURLErrorDomain");
  EXPECT_EQ(navigation->failure->code, -1001);
  g_socket_listener_close(listener);
  g_object_unref(listener);
}

}  // namespace
}  // namespace qlm::gtk::test
