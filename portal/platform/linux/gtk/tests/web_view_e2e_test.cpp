// The web view on the real engine: the user agent check, strings crossing to
// the page byte-exact, the load timeout, and downloads under cleaned names.
#include "portal/platform/linux/gtk/tests/e2e_fixture.hpp"
#include "portal/platform/linux/gtk/tests/page_server.hpp"

#include "portal/navigation/download_policy.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <filesystem>

namespace qlm::gtk::test {
namespace {

class WebViewE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the page
    // would still be opened.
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
  // A refused agent must leave the earlier one in force, which the next line reads back.
  EXPECT_FALSE(view->setCustomUserAgent("broken\r\nX-Injected: 1")) << "the engine drops an agent with line breaks";
  EXPECT_EQ(view->customUserAgent(), agent);
}

TEST_F(WebViewE2e, ScriptArgumentsReachThePageByteExact) {
  // The blank page gives the scripts a document whose title can carry the result back to the test.
  view->load(*Url::parse("about:blank"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0; }, 15.0));
  // Each piece would break a careless way of pasting text into a script: both quotes, a backslash,
  // a closing script tag, the line separator U+2028, a character outside the 16-bit range, and
  // template syntax with a backtick.
  const std::string awkward = "a\"b\\c'd</script>\xE2\x80\xA8\xF0\x9F\x98\x80${x}`";
  view->callAsyncJavaScript("document.title = value;", {{"value", awkward}});
  ASSERT_TRUE(spinUntil([&] { return view->title() == awkward; }, 5.0));
  // The bytes FF and FE occur nowhere in valid UTF-8. The script does not use its argument, so a
  // title of "ran" would show that it was started in spite of the bad value.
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

// Turns every address under /download/ into a download and saves it under
// the cleaned name in `folder`, as the app does after its Save panel.
struct SavingNavigation : AllowingNavigation, DownloadDelegate, std::enable_shared_from_this<SavingNavigation> {
  explicit SavingNavigation(std::filesystem::path into) : folder(std::move(into)) {}
  void decidePolicyForAction(const std::shared_ptr<WebView>&, const NavigationAction& action, PolicyDecision d) override {
    const bool download = action.url && action.url->percentEncodedPath().starts_with("/download/");
    d(download ? NavigationPolicy::download : NavigationPolicy::allow);
  }
  void navigationDidBecomeDownload(const std::shared_ptr<WebView>&, const std::shared_ptr<Download>& download) override {
    download->setDelegate(weak_from_this());
  }
  void decideDestination(const std::shared_ptr<Download>&, const std::string& suggestedFilename,
                         Once<std::optional<Url>> answer) override {
    suggested = suggestedFilename;
    saved = savedFileName(suggestedFilename);
    answer(Url::fileUrl((folder / saved).string()));
  }
  void downloadDidFinish(const std::shared_ptr<Download>&) override { done = true; }
  void downloadDidFail(const std::shared_ptr<Download>&, const LoadError& error) override {
    done = true;
    downloadFailure = error;
  }
  std::filesystem::path folder;
  std::string suggested;
  std::string saved;
  bool done = false;
  std::optional<LoadError> downloadFailure;
};

TEST_F(WebViewE2e, ADownloadWithALongNameIsSavedUnderItsCleanedName) {
  std::string name;
  for (int i = 0; i < 81; ++i) name += "\xE6\x9D\xB1";  // 81 three-byte characters
  name += ".pdf";
  // 81 times 3 bytes plus 4 for ".pdf" makes 247, which is 8 short of the 255 bytes Linux file
  // systems commonly allow for one name.
  ASSERT_EQ(name.size(), 247u);
  std::string encoded;
  // The bytes must be unsigned: as a negative char, E6 would pass the test for ASCII and give a
  // bad index. Here it is split into 14 and 6 and becomes "%E6".
  for (unsigned char c : name) {
    constexpr const char* digits = "0123456789ABCDEF";
    encoded += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string{'%', digits[c >> 4], digits[c & 15]};
  }
  const auto folder = std::filesystem::path(QLM_TEST_HOME) / ("downloads-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  PageServer server({});
  auto saving = std::make_shared<SavingNavigation>(folder);
  view->setNavigationDelegate(saving);
  view->load(*Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/download/" + encoded), 10);
  ASSERT_TRUE(spinUntil([&] { return saving->done; }, 15.0)) << "the download did not end";
  EXPECT_EQ(saving->suggested, name) << "the engine suggests the server's name";
  // The message reads the optional error, which is sound because the streamed part of an
  // expectation is evaluated only when the expectation fails, that is, when an error is present.
  EXPECT_FALSE(saving->downloadFailure.has_value())
      << "247 bytes cleaned to " << saving->saved.size() << ": " << saving->downloadFailure->domain << " "
      << saving->downloadFailure->code;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / saving->saved)) << "saved under the cleaned name";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qlm::gtk::test
