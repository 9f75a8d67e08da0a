// The web view on the real engine: the user agent check, strings crossing to
// the page byte-exact, the load timeout, and downloads under cleaned names.
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/page_server.hpp"

#include "portal/navigation/download_policy.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qlm::gtk::test {
namespace {

class WebViewE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    openPage({400, 300});
  }
  // The window at the front and active on the X server, for keys sent as
  // real events (sendKeys).
  static void presentForKeys(GtkPortalWindow& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gtkWindow()));
    ASSERT_TRUE(surface != nullptr && GDK_IS_X11_SURFACE(surface));
    gtk_window_present(window.gtkWindow());
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window.gtkWindow()) != FALSE; }));
  }
};

constexpr unsigned withControl = GDK_CONTROL_MASK;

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
  EXPECT_TRUE(spinUntil([&] { return !navigation->titles.empty() && navigation->titles.back() == awkward; }))
      << "the delegate hears of the new title";
  auto window = makeWindow("Child");
  window->setTitle(awkward);
  EXPECT_EQ(std::string(gtk_window_get_title(std::dynamic_pointer_cast<GtkPortalWindow>(window)->gtkWindow())),
            awkward);
  view->callAsyncJavaScript("document.title = 'ran';", {{"value", std::string("\xFF\xFE")}});
  spinFor(0.3);
  EXPECT_EQ(view->title(), awkward) << "an argument that is not UTF-8 stops the script";
}

TEST_F(WebViewE2e, ALoadWithoutAnAnswerFailsAsTimedOutAfterItsTimeout) {
  GSocketListener* listener = g_socket_listener_new();
  GError* error = nullptr;
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, &error);
  ASSERT_NE(port, 0);  // accepts connections and never answers
  // The shortest limit runs out before the engine has even started the load;
  // it must still end it.
  for (const double limit : {0.5, 0.001}) {
    SCOPED_TRACE(limit);
    navigation->failure.reset();
    view->load(*Url::parse("http://127.0.0.1:" + std::to_string(port) + "/?limit=" + std::to_string(limit)), limit);
    ASSERT_TRUE(spinUntil([&] { return navigation->failure.has_value(); }, 15.0));
    EXPECT_EQ(navigation->failure->domain, "NSURLErrorDomain");
    EXPECT_EQ(navigation->failure->code, -1001);
  }
  g_socket_listener_close(listener);
  g_object_unref(listener);
}

// Turns every address under /download/ into a download and saves it under
// the cleaned name in `folder`, as the app does after its Save panel.
struct SavingNavigation : AllowingNavigation, DownloadDelegate, std::enable_shared_from_this<SavingNavigation> {
  explicit SavingNavigation(std::filesystem::path into) : folder(std::move(into)) {}
  void decidePolicyForAction(const std::shared_ptr<WebView>&, const NavigationAction& action,
                             PolicyDecision d) override {
    const bool download = action.url && action.url->percentEncodedPath().starts_with("/download/");
    d(download ? NavigationPolicy::download : NavigationPolicy::allow);
  }
  void navigationDidBecomeDownload(const std::shared_ptr<WebView>&,
                                   const std::shared_ptr<Download>& download) override {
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
  ASSERT_EQ(name.size(), 247u);
  std::string encoded;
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
  EXPECT_FALSE(saving->downloadFailure.has_value())
      << "247 bytes cleaned to " << saving->saved.size() << ": " << saving->downloadFailure->domain << " "
      << saving->downloadFailure->code;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / saving->saved)) << "saved under the cleaned name";
  std::filesystem::remove_all(folder);
}

// The print dialog of a window: a GtkPrintUnixDialog modal to it.
GtkWindow* printDialogOf(GtkWindow* parent) {
  GtkWindow* found = nullptr;
  GListModel* all = gtk_window_get_toplevels();
  for (guint index = 0; index < g_list_model_get_n_items(all); ++index) {
    auto* each = GTK_WINDOW(g_list_model_get_item(all, index));
    if (GTK_IS_PRINT_UNIX_DIALOG(each) && gtk_window_get_transient_for(each) == parent &&
        gtk_widget_get_visible(GTK_WIDGET(each))) {
      found = each;
    }
    g_object_unref(each);
  }
  return found;
}

TEST_F(WebViewE2e, PrintingIsASheetOfItsWindowThatTheLockEndsUnprinted) {
  view->load(*Url::parse("about:blank"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0; }, 15.0));
  view->callAsyncJavaScript("document.body.textContent = value;", {{"value", std::string("patient page")}});
  auto* window = std::dynamic_pointer_cast<GtkPortalWindow>(pageWindow)->gtkWindow();
  const std::filesystem::path pdf = std::string(QLM_TEST_HOME) + "/printed-" + std::to_string(getpid()) + ".pdf";
  std::filesystem::remove(pdf);
  // "Print to File" into the test's folder, as the run's print settings.
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + pdf.string()).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  platform->shell().printChoices.remember(settings, nullptr);
  g_object_unref(settings);

  view->runPrintOperation(*pageWindow);
  EXPECT_TRUE(pageWindow->hasAttachedSheet()) << "counted as the window's sheet";
  ASSERT_TRUE(spinUntil([&] { return printDialogOf(window) != nullptr; }));
  EXPECT_TRUE(gtk_window_get_modal(printDialogOf(window)));
  pageWindow->endAttachedSheet(sheetCancelReturn);  // what the lock does
  EXPECT_FALSE(pageWindow->hasAttachedSheet());
  EXPECT_TRUE(spinUntil([&] { return printDialogOf(window) == nullptr; })) << "the lock ends the dialog";
  spinFor(1.0);
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing of the page is printed";

  // The same dialog answered with Print does print, with the run's settings.
  view->runPrintOperation(*pageWindow);
  ASSERT_TRUE(spinUntil([&] { return printDialogOf(window) != nullptr; }));
  GtkPrintUnixDialog* dialog = GTK_PRINT_UNIX_DIALOG(printDialogOf(window));
  ASSERT_TRUE(spinUntil([&] { return gtk_print_unix_dialog_get_selected_printer(dialog) != nullptr; }, 10.0))
      << "the file printer is offered";
  g_signal_emit_by_name(dialog, "response", GTK_RESPONSE_OK);  // the dialog's Print button
  EXPECT_FALSE(pageWindow->hasAttachedSheet());
  EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }, 15.0))
      << "printed to " << pdf;
  std::filesystem::remove(pdf);
}

// The main frame only on its own site, frames anywhere: the shape of the
// app's rules, recording what the main frame's rules were asked.
struct OwnSiteNavigation : AllowingNavigation {
  explicit OwnSiteNavigation(std::string ownHost) : host(std::move(ownHost)) {}
  void decidePolicyForAction(const std::shared_ptr<WebView>&, const NavigationAction& action,
                             PolicyDecision d) override {
    const bool mainFrame = !action.targetFrame || action.targetFrame->isMainFrame;
    if (!mainFrame) return d(NavigationPolicy::allow);
    mainFrameAsked.push_back(action.url ? action.url->absoluteString() : "");
    d(action.url && action.url->host() == host ? NavigationPolicy::allow : NavigationPolicy::cancel);
  }
  std::string host;
  std::vector<std::string> mainFrameAsked;
};

TEST_F(WebViewE2e, AShownPagesScriptSendingTheMainFrameElsewhereIsDecidedByTheMainFramesRules) {
  PageServer elsewhere({{"/landing", "<!doctype html><script>fetch('/report?label=shown&value=yes');</script>"}},
                       "127.0.0.2");
  const std::string target = "http://127.0.0.2:" + std::to_string(elsewhere.port()) + "/landing";
  // A script of the page, no click: the engine names no frame, so the
  // action goes by the frame rules; its response is the main frame's.
  PageServer own({{"/page", "<!doctype html><p>own page</p><script>setTimeout(function () { location.href = '" +
                                target + "'; }, 200);</script>"}});
  auto guard = std::make_shared<OwnSiteNavigation>("127.0.0.1");
  view->setNavigationDelegate(guard);
  const std::string page = "http://127.0.0.1:" + std::to_string(own.port()) + "/page";
  view->load(*Url::parse(page), 10);
  ASSERT_TRUE(spinUntil([&] { return guard->finished > 0; }, 15.0));
  ASSERT_TRUE(spinUntil([&] { return guard->mainFrameAsked.size() >= 2; }, 10.0))
      << "the main frame's rules are asked about the script's address";
  EXPECT_EQ(guard->mainFrameAsked.back(), target);
  spinFor(1.0);
  EXPECT_EQ(elsewhere.report("shown"), std::nullopt) << "the other site's document is never shown";
  ASSERT_TRUE(view->url().has_value());
  EXPECT_EQ(view->url()->absoluteString(), page) << "the main frame stays on its own page";
}

// The menus' page commands follow the main page's address, so every change
// of it is announced, the page's own ones without a load too.
TEST_F(WebViewE2e, EveryChangeOfTheAddressIsAnnouncedWithTheNewAddress) {
  PageServer server(std::map<std::string, std::string>{{"/admin", "<!doctype html><p>console</p>"}});
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  view->load(*Url::parse(base + "/admin"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0; }, 15.0));
  ASSERT_FALSE(navigation->urls.empty());
  EXPECT_EQ(navigation->urls.back(), base + "/admin") << "a load";
  struct Case {
    const char* script;
    std::string address;
    const char* why;
  };
  const Case cases[] = {
      {"history.pushState({}, '', '/signin');", base + "/signin", "a single-page app moves without a load"},
      {"location.hash = 'code';", base + "/signin#code", "a fragment"},
      {"history.replaceState({}, '', '/admin/clients');", base + "/admin/clients", "an address replaced in place"},
  };
  for (const auto& row : cases) {
    navigation->urls.clear();
    view->callAsyncJavaScript(row.script, {});
    EXPECT_TRUE(spinUntil([&] { return !navigation->urls.empty() && navigation->urls.back() == row.address; }, 5.0))
        << row.why;
    ASSERT_TRUE(view->url().has_value()) << row.why;
    EXPECT_EQ(view->url()->absoluteString(), row.address) << row.why;
  }
}

struct CountingTarget : MenuTarget {
  void performMenuAction(const MenuItem& item) override { performed.push_back(item.title); }
  bool validateMenuItem(const MenuItem&) override { return true; }
  std::vector<std::string> performed;
};

struct RefusingQuit : ApplicationDelegate {
  void applicationShouldTerminate(Once<bool> reply) override { reply(false); }
};

TEST_F(WebViewE2e, RealKeysOnTheCoverNeverReachThePageBehindIt) {
  if (auto why = x11Only("real key events through XTest"); !why.empty()) GTEST_SKIP() << why;
  PageServer server(std::map<std::string, std::string>{{"/page", R"HTML(<!doctype html><input id=field autofocus>
<script>
addEventListener('keydown', function (e) {
  fetch('/report?label=key&value=' + encodeURIComponent(e.key + (e.ctrlKey ? '+ctrl' : '')));
}, true);
</script>)HTML"}});
  view->load(*Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/page"), 10);
  ASSERT_TRUE(spinUntil([&] { return navigation->finished > 0; }, 15.0));
  // The app's shortcuts, as the menu bar installs them.
  auto target = std::make_shared<CountingTarget>();
  auto quit = std::make_shared<RefusingQuit>();
  platform->gtkApplication().setDelegate(quit);
  auto item = [](const char* title, MenuAction action, const char* key) {
    MenuItem made;
    made.title = title;
    made.action = action;
    made.keyEquivalent = KeyEquivalent{key};
    return made;
  };
  platform->application().setMainMenu(
      {Menu{"File", {item("Print…", MenuAction::printFrontWindow, "p"), item("Quit", MenuAction::terminate, "q")}},
       Menu{"View",
            {item("Reload", MenuAction::reload, "r"), item("Actual Size", MenuAction::zoomActualSize, "0"),
             item("Zoom In", MenuAction::zoomIn, "+"), item("Zoom Out", MenuAction::zoomOut, "-")}}},
      target);
  auto window = std::dynamic_pointer_cast<GtkPortalWindow>(pageWindow);
  ASSERT_NO_FATAL_FAILURE(presentForKeys(*window));

  // The page hears keys before the cover: the check that it would.
  ASSERT_TRUE(sendKeys({{XK_b}})) << "no XTest on this X server";
  ASSERT_TRUE(spinUntil([&] { return server.report("key").has_value(); }, 5.0)) << "the page never heard a key";

  auto cover = window->addLockCover(LockCoverLook{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"}, {});
  ASSERT_NE(cover, nullptr);
  cover->makeFirstResponder();
  view->setHidden(true);
  spinFor(0.3);
  const auto before = server.report("key");
  ASSERT_TRUE(sendKeys({{XK_Tab},
                        {XK_Tab},
                        {XK_a},
                        {XK_p, withControl},
                        {XK_r, withControl},
                        {XK_q, withControl},
                        {XK_plus, withControl},
                        {XK_minus, withControl},
                        {XK_0, withControl},
                        {XK_Return}}));
  spinFor(1.0);
  EXPECT_EQ(server.report("key"), before) << "a key reached the page behind the cover";
  cover->remove();
}

}  // namespace
}  // namespace qlm::gtk::test

namespace qlm::gtk::test {
namespace {

// The main window's rule for about: documents: none is a page of the main frame.
struct RefusingBlankAsMain : AllowingNavigation {
  void decidePolicyForAction(const std::shared_ptr<WebView>&, const NavigationAction& action,
                             PolicyDecision d) override {
    const bool main = action.targetFrame && action.targetFrame->isMainFrame;
    const bool about = action.url && action.url->absoluteString().starts_with("about:");
    d(main && about ? NavigationPolicy::cancel : NavigationPolicy::allow);
  }
};

// A page whose script sends the main frame to an about: document once: the
// engine shows that document before asking, the view leaves it again, and
// the page it returns to is loaded again, a fresh document whose scripts run,
// never the old one from the engine's page cache.
TEST_F(WebViewE2e, LeavingARefusedAboutDocumentLoadsTheApprovedPageAfresh) {
  for (const char* document : {"about:blank", "about:srcdoc"}) {
    PageServer server(std::map<std::string, std::string>{{"/page", std::string(R"HTML(<!doctype html><script>
const loads = Number(sessionStorage.getItem('loads') || 0) + 1;
sessionStorage.setItem('loads', String(loads));
fetch('/report?label=loads&value=' + loads);
addEventListener('pageshow', (e) => { if (e.persisted) fetch('/report?label=restored&value=yes'); });
if (loads === 1) {
  setTimeout(() => { location.href = ')HTML") + document + R"HTML('; }, 300);
} else {
  setTimeout(() => fetch('/report?label=ran&value=' + loads), 300);
}
</script>)HTML"}});
    auto refusing = std::make_shared<RefusingBlankAsMain>();
    view->setNavigationDelegate(refusing);
    view->load(*Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/page"), 10);
    EXPECT_TRUE(spinUntil([&] { return server.report("ran").has_value(); }, 15.0))
        << document << ": the page's script never ran after the return";
    EXPECT_EQ(server.report("loads"), std::optional<std::string>("2")) << document << ": loaded a second time";
    EXPECT_FALSE(server.report("restored").has_value()) << document << ": not the suspended copy";
    ASSERT_TRUE(view->url().has_value());
    EXPECT_TRUE(view->url()->absoluteString().ends_with("/page")) << document;
    view->setNavigationDelegate(navigation);
    view->load(*Url::parse("about:blank"), 10);
    spinFor(0.5);
  }
}

}  // namespace
}  // namespace qlm::gtk::test

namespace qlm::gtk::test {
namespace {

// The app under its lock: only quitting and the window commands stay on.
struct LockedTarget : MenuTarget {
  void performMenuAction(const MenuItem& item) override { performed.push_back(item.title); }
  bool validateMenuItem(const MenuItem& item) override {
    return item.action == MenuAction::terminate || item.action == MenuAction::performMiniaturize;
  }
  std::vector<std::string> performed;
};

// gdbus's reply to a method of the app's actions, called as the desktop's clients call it.
std::string callActions(GtkApplication* application, const std::string& method,
                        const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> call{"gdbus",
                                "call",
                                "--session",
                                "--dest",
                                g_application_get_application_id(G_APPLICATION(application)),
                                "--object-path",
                                g_application_get_dbus_object_path(G_APPLICATION(application)),
                                "--method",
                                "org.gtk.Actions." + method};
  call.insert(call.end(), arguments.begin(), arguments.end());
  return outputWhileSpinning(call);
}

// Each action as the desktop's D-Bus clients read it: "name enabled".
std::vector<std::string> describedActions(GtkApplication* application) {
  const std::string output = callActions(application, "DescribeAll");
  std::vector<std::string> found;
  GVariant* parsed = g_variant_parse(G_VARIANT_TYPE("(a{s(bgav)})"), output.c_str(), nullptr, nullptr, nullptr);
  if (parsed == nullptr) return found;
  GVariantIter* entries = nullptr;
  g_variant_get(parsed, "(a{s(bgav)})", &entries);
  const char* name = nullptr;
  gboolean enabled = FALSE;
  while (g_variant_iter_next(entries, "{&s(b@g@av)}", &name, &enabled, nullptr, nullptr)) {
    found.push_back(std::string(name) + (enabled ? " on" : " off"));
  }
  g_variant_iter_free(entries);
  g_variant_unref(parsed);
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(WebViewE2e, UnderTheCoverItemsTheLockRefusesAreOffOverDBusAndF10LeavesTheKeyboardOnTheCover) {
  if (auto why = x11Only("F10 as a real key event through XTest"); !why.empty()) GTEST_SKIP() << why;
  auto target = std::make_shared<LockedTarget>();
  auto quit = std::make_shared<RefusingQuit>();
  platform->gtkApplication().setDelegate(quit);
  auto item = [](const char* title, MenuAction action) {
    MenuItem made;
    made.title = title;
    made.action = action;
    return made;
  };
  auto& app = platform->gtkApplication();
  app.setMainMenu({Menu{"File", {item("Quit", MenuAction::terminate), item("Print…", MenuAction::printFrontWindow)}},
                   Menu{"Edit", {item("Copy", MenuAction::copy), item("Select All", MenuAction::selectAll)}},
                   Menu{"Window", {item("Minimize", MenuAction::performMiniaturize)}}},
                  target);
  auto name = [&](const char* menu, const char* title) { return *app.actionNameOf(menu, title); };
  std::vector<std::string> expected{name("File", "Quit") + " on", name("File", "Print…") + " off",
                                    name("Edit", "Copy") + " off", name("Edit", "Select All") + " off",
                                    name("Window", "Minimize") + " on"};
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> described = describedActions(application);
  std::vector<std::string> ours;
  for (const auto& each : described) {
    if (each.starts_with("qlm-menu-")) ours.push_back(each);
  }
  EXPECT_EQ(ours, expected) << "standard items are asked too";
  // A client that activates an item the target refuses gets nothing done.
  callActions(application, "Activate", {name("Edit", "Select All"), "[]", "{}"});
  EXPECT_TRUE(target->performed.empty());

  auto window = std::dynamic_pointer_cast<GtkPortalWindow>(pageWindow);
  ASSERT_NO_FATAL_FAILURE(presentForKeys(*window));
  auto coverView = window->addLockCover(LockCoverLook{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"}, {});
  coverView->makeFirstResponder();
  view->setHidden(true);
  spinFor(0.3);
  auto cover = window->cover();
  ASSERT_NE(cover, nullptr);
  auto onCover = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gtkWindow()));
    return focus != nullptr && (focus == cover->widget() || gtk_widget_is_ancestor(focus, cover->widget()));
  };
  ASSERT_TRUE(onCover());
  for (KeySym key : {XK_F10, XK_Tab, XK_Tab, XK_Tab}) {
    ASSERT_TRUE(sendKeys({{static_cast<unsigned>(key)}}));
    spinFor(0.4);
    EXPECT_TRUE(onCover()) << "after " << XKeysymToString(key) << " the keyboard left the cover";
  }
  coverView->remove();
  spinFor(0.2);
  // Without the cover F10 opens the bar again.
  ASSERT_TRUE(sendKeys({{XK_F10}}));
  spinFor(0.4);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gtkWindow()));
  EXPECT_TRUE(focus != nullptr && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR) != nullptr)
      << "F10 opens the menu bar of an uncovered window";
  EXPECT_TRUE(sendKeys({{XK_Escape}}));
}

}  // namespace
}  // namespace qlm::gtk::test
