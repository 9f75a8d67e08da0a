// End to end through the real engine: the demo portal serves a page with a
// cross-origin iframe and a sandboxed one; the page posts on the bridge's
// channels and reports what its promises and events saw back to the portal.
// Runs under scripts/test-session (Xvfb and a private session bus).
#include "portal/platform/linux/engine/bridge_receiver.hpp"
#include "portal/platform/linux/engine/tls_trust.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit/webkit.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qlm::linux_backend {
namespace {

constexpr const char* practiceHost = "portal.quellmoor.localhost";
constexpr const char* elsewhereHost = "elsewhere.quellmoor.localhost";
// Quotes, backslashes, a script end tag, a line separator, an emoji and a
// template placeholder: nothing of it may change on the way to the page.
const std::string awkwardTarget = "a\"b\\c'd</script>\xE2\x80\xA8\xF0\x9F\x98\x80${x}\n";

struct Received {
  std::string channel;
  std::optional<std::string> text;
  bool isMainFrame;
  std::optional<SecurityOrigin> origin;
};

struct DemoPortal {
  GSubprocess* process = nullptr;
  int port = 0;
  std::string certificate;
};

std::optional<DemoPortal> startDemoPortal(const std::string& folder) {
  g_autoptr(GError) error = nullptr;
  GSubprocess* process =
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, QLM_DEMO_PORTAL_PATH, "--exit-with-parent", "--port",
                       "0", "--rooms-port", "0", "--certificate-folder", folder.c_str(), nullptr);
  if (process == nullptr) return std::nullopt;
  g_autoptr(GDataInputStream) out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
  g_autofree char* originLine = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  g_autofree char* certificateLine = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  std::optional<SecurityOrigin> origin = originLine ? securityOriginFromSerialized(originLine) : std::nullopt;
  if (!origin || certificateLine == nullptr || !g_str_has_prefix(certificateLine, "certificate ")) {
    g_subprocess_force_exit(process);
    g_object_unref(process);
    return std::nullopt;
  }
  return DemoPortal{process, origin->port, certificateLine + std::strlen("certificate ")};
}

// One page load, shared by the cases below: everything the app heard and
// everything the page reported.
class BridgeSession {
 public:
  std::vector<Received> messages;
  std::vector<boost::json::object> reports;
  std::optional<DemoPortal> portal;
  // What went wrong in each of the three loads, empty when nothing did.
  std::string failure;
  std::string staleFailure;
  std::string homeFailure;
  std::string hostileFailure;
  // Messages heard before the hostile page's load, and everything the
  // engine's processes wrote on stderr during the session.
  std::size_t beforeHostile = 0;
  std::string errorOutput;

  void run() {
    // The web processes inherit the standard error stream: keep what they write.
    char errorPath[] = "/tmp/qlm-bridge-stderr-XXXXXX";
    const int errorFile = mkstemp(errorPath);
    const int savedError = dup(2);
    if (errorFile >= 0) dup2(errorFile, 2);
    runLoads();
    std::fflush(stderr);
    dup2(savedError, 2);
    close(savedError);
    if (errorFile >= 0) {
      errorOutput = readAll(errorPath);
      close(errorFile);
      unlink(errorPath);
      std::fputs(errorOutput.c_str(), stderr);
    }
  }

  static std::string readAll(const char* path) {
    g_autofree char* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path, &contents, &size, nullptr)) return {};
    return std::string(contents, size);
  }

  void runLoads() {
    g_autofree char* folder = g_dir_make_tmp("qlm-bridge-XXXXXX", nullptr);
    portal = startDemoPortal(std::string(folder) + "/certificate");
    if (!portal) {
      failure = "demo portal did not start";
      return;
    }
    gtk_init();
    WebKitWebContext* context = webkit_web_context_new();
    installBridgeExtension(context, QLM_WEB_EXTENSION_DIR,
                           {{"qlmReminders", true},
                            {"qlmAdminAlerts", true},
                            {"qlmDoxyPane", true},
                            {"staffDeviceKey", true},
                            {"deviceGrant", true},
                            {"qlmDockBadge", false}});
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    trustCertificateForHost(session, portal->certificate, practiceHost);
    trustCertificateForHost(session, portal->certificate, elsewhereHost);
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, nullptr));
    g_object_unref(context);
    g_object_unref(session);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view_));
    gtk_window_present(GTK_WINDOW(window));

    BridgeReceiver receiver(
        view_, [this](BridgeMessage message, BridgeReply reply) { answer(std::move(message), std::move(reply)); },
        [this](OpenNote note) { openNotes.push_back(std::move(note)); });
    std::string page =
        "https://" + std::string(practiceHost) + ":" + std::to_string(portal->port) + "/portal/bridge-check";
    webkit_web_view_load_uri(view_, page.c_str());

    bool raised = false;
    bool done = waitUntil(std::chrono::seconds(40), [&] {
      fetchReports();
      if (!raised && hasReport("ready") && heard("frame") && heard("opaque")) {
        raiseDockOpen();
        raised = true;
      }
      return raised && hasReport("event") && hasReply("frame");
    });
    if (!done) failure = "the page did not report everything in time";

    // Second load: a page of another origin in the main frame and its popup.
    std::string opener =
        "https://" + std::string(elsewhereHost) + ":" + std::to_string(portal->port) + "/portal/bridge-stale-opener";
    if (done) webkit_web_view_load_uri(view_, opener.c_str());
    if (!done) staleFailure = "not run";
    if (done && !waitUntil(std::chrono::seconds(20), [&] {
          fetchReports();
          return hasReport("stale-result");
        })) {
      staleFailure = "the stale-function page did not report in time";
    }

    // Third load: the demo portal's own home page posting every button once.
    std::string home = "https://" + std::string(practiceHost) + ":" + std::to_string(portal->port) + "/portal?autorun";
    if (!done) homeFailure = "not run";
    if (done) webkit_web_view_load_uri(view_, home.c_str());
    if (done && !waitUntil(std::chrono::seconds(20), [&] {
          fetchReports();
          return reportCount("error", "/portal?autorun") > 0 && reportCount("error", "/frame?autorun") > 1 &&
                 reportCount("posted", "/frame?autorun") > 1;
        })) {
      homeFailure = "the demo portal's home page did not report in time";
    }

    // Fourth load: exotic bodies on every channel and a kept window whose
    // builtins the page replaced.
    beforeHostile = messages.size();
    std::string hostile =
        "https://" + std::string(practiceHost) + ":" + std::to_string(portal->port) + "/portal/hostile-bodies";
    if (!done) hostileFailure = "not run";
    if (done) webkit_web_view_load_uri(view_, hostile.c_str());
    if (done && !waitUntil(std::chrono::seconds(20), [&] {
          fetchReports();
          return hasReport("bodies-posted") && hasReport("kept-window");
        })) {
      hostileFailure = "the hostile page did not report in time";
    }
    for (GtkWidget* popup : popups_) gtk_window_destroy(GTK_WINDOW(popup));
    gtk_window_destroy(GTK_WINDOW(window));
    stopPortal();
  }

  const Received* message(const std::string& probe) const {
    for (const Received& m : messages) {
      if (m.text == "{\"probe\":\"" + probe + "\"}") return &m;
    }
    return nullptr;
  }

  const boost::json::object* report(std::string_view kind, std::string_view label = {}) const {
    for (const boost::json::object& r : reports) {
      const boost::json::value* k = r.if_contains("kind");
      const boost::json::value* l = r.if_contains("label");
      if (k && k->is_string() && k->as_string() == kind &&
          (label.empty() || (l && l->is_string() && l->as_string() == label))) {
        return &r;
      }
    }
    return nullptr;
  }

  std::size_t reportCount(std::string_view kind, std::string_view page) const {
    std::size_t count = 0;
    for (const boost::json::object& r : reports) {
      const boost::json::value* k = r.if_contains("kind");
      const boost::json::value* p = r.if_contains("page");
      if (k && p && k->is_string() && p->is_string() && k->as_string() == kind && p->as_string() == page) ++count;
    }
    return count;
  }

  SecurityOrigin origin(const char* host) const { return {"https", host, portal ? portal->port : 0}; }

  std::vector<OpenNote> openNotes;
  // How many window.open notes had arrived when the engine asked for the window.
  std::optional<std::size_t> notesAtCreate;

 private:
  WebKitWebView* view_ = nullptr;
  std::vector<GtkWidget*> popups_;

  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
    auto* self = static_cast<BridgeSession*>(data);
    if (!self->notesAtCreate) self->notesAtCreate = self->openNotes.size();
    auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(popup));
    gtk_window_present(GTK_WINDOW(window));
    self->popups_.push_back(window);
    return GTK_WIDGET(popup);
  }

  // Replies that show each path: a result echoing the body, an error text of
  // the handler's own, and a reply dropped unanswered.
  void answer(BridgeMessage message, BridgeReply reply) {
    messages.push_back({message.channel, message.body.text, message.isMainFrame, message.origin});
    if (!message.body.text || message.body.text->rfind("{\"probe\"", 0) != 0) {
      // The demo's own buttons: answer as the app does for messages it refuses.
      reply.error("refused");
    } else if (message.channel == "deviceGrant") {
      reply.error("CANCELED");
    } else if (message.body.text) {
      reply.result(boost::json::serialize(boost::json::object{{"echo", *message.body.text}}));
    }
  }

  bool heard(const std::string& probe) const { return message(probe) != nullptr; }
  bool hasReport(std::string_view kind) const { return report(kind) != nullptr; }
  bool hasReply(std::string_view label) const { return report("reply", label) != nullptr; }

  void raiseDockOpen() {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string("qlm-desktop-dock-open"));
    g_variant_builder_add(&args, "{sv}", "target", g_variant_new_string(awkwardTarget.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_, "window.dispatchEvent(new CustomEvent(name, { detail: { v: 1, type: \"go\", target: target } }));", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // glibc does not resolve *.localhost (GLib does), so the client is told the address.
  std::unique_ptr<httplib::SSLClient> client() const {
    auto c = std::make_unique<httplib::SSLClient>(practiceHost, portal->port);
    c->set_hostname_addr_map({{practiceHost, "127.0.0.1"}});
    c->set_ca_cert_path(portal->certificate.c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(2);
    return c;
  }

  void fetchReports() {
    httplib::Result result = client()->Get("/reports");
    if (!result || result->status != 200) return;
    boost::system::error_code error;
    boost::json::value list = boost::json::parse(result->body, error);
    if (error || !list.is_array()) return;
    reports.clear();
    for (const boost::json::value& text : list.as_array()) {
      if (!text.is_string()) continue;
      boost::json::value entry = boost::json::parse(text.as_string(), error);
      if (!error && entry.is_object()) reports.push_back(entry.as_object());
    }
  }

  void stopPortal() {
    client()->Post("/stop", "", "text/plain");
    if (!g_subprocess_wait(portal->process, nullptr, nullptr)) g_subprocess_force_exit(portal->process);
    g_object_unref(portal->process);
  }

  static bool waitUntil(std::chrono::seconds limit, const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto nextCheck = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      if (std::chrono::steady_clock::now() >= nextCheck) {
        if (condition()) return true;
        nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
      }
      g_usleep(2000);
    }
    return false;
  }
};

class LinuxBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new BridgeSession();
    session->run();
  }
  static void TearDownTestSuite() { delete session; }
  void SetUp() override { ASSERT_EQ(session->failure, ""); }
  static BridgeSession* session;
};
BridgeSession* LinuxBridge::session = nullptr;

std::string describe(const std::optional<SecurityOrigin>& origin) {
  return origin ? origin->protocol + "://" + origin->host + ":" + std::to_string(origin->port) : "(opaque)";
}

TEST_F(LinuxBridge, EachFrameReportsItsOwnMainFlagAndOrigin) {
  struct Row {
    const char* probe;
    bool isMainFrame;
    std::optional<SecurityOrigin> origin;
    const char* reason;
  };
  const Row rows[] = {
      {"main", true, session->origin(practiceHost), "the top page on the practice origin"},
      {"spoof", true, session->origin(practiceHost), "after the page redefined window.origin and location"},
      {"frame", false, session->origin(elsewhereHost), "a cross-origin iframe speaks with its own origin"},
      {"sameorigin", false, session->origin(practiceHost), "a same-origin iframe is still no main frame"},
      {"opaque", false, std::nullopt, "a sandboxed frame has an opaque origin"},
  };
  for (const Row& row : rows) {
    const Received* m = session->message(row.probe);
    ASSERT_NE(m, nullptr) << row.reason;
    EXPECT_EQ(m->channel, "qlmReminders") << row.reason;
    EXPECT_EQ(m->isMainFrame, row.isMainFrame) << row.reason;
    EXPECT_EQ(describe(m->origin), describe(row.origin)) << row.reason;
  }
}

TEST_F(LinuxBridge, SpoofingPageReallyChangedItsOwnView) {
  // Without this the spoof row above would prove nothing.
  const boost::json::object* ready = session->report("ready");
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->at("origin"), "https://evil.example");
}

TEST_F(LinuxBridge, PromisesSettleWithTheReplyOrItsError) {
  struct Row {
    const char* kind;
    const char* label;
    const char* field;
    boost::json::value expected;
    const char* reason;
  };
  const Row rows[] = {
      {"reply", "main", "result", boost::json::object{{"echo", "{\"probe\":\"main\"}"}},
       "result object reaches the page"},
      {"reply", "frame", "result", boost::json::object{{"echo", "{\"probe\":\"frame\"}"}}, "replies reach iframes too"},
      {"error", "error", "error", "CANCELED", "an error reply rejects with its text"},
      {"error", "object", "error", "refused", "a reply dropped unanswered rejects with \"refused\""},
  };
  for (const Row& row : rows) {
    const boost::json::object* r = session->report(row.kind, row.label);
    ASSERT_NE(r, nullptr) << row.reason;
    EXPECT_EQ(r->at(row.field), row.expected) << row.reason;
  }
}

TEST_F(LinuxBridge, FunctionKeptAcrossANavigationCannotSpeakForTheNewPage) {
  ASSERT_EQ(session->staleFailure, "");
  // The popup kept the main frame's postMessage from the other origin's page,
  // sent the main frame to the practice and called it.
  EXPECT_EQ(session->message("stale"), nullptr);
  const boost::json::object* result = session->report("stale-result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->at("outcome"), "error");
  EXPECT_EQ(result->at("error"), "refused");
}

TEST_F(LinuxBridge, WindowOpenIsNotedWithTheCallingFrame) {
  ASSERT_EQ(session->staleFailure, "");
  ASSERT_FALSE(session->openNotes.empty());
  const OpenNote& note = session->openNotes.front();
  EXPECT_TRUE(note.isMainFrame);
  EXPECT_EQ(describe(note.origin), describe(session->origin(elsewhereHost)));
  EXPECT_EQ(note.url, "/portal/bridge-stale-popup");
  ASSERT_TRUE(session->notesAtCreate.has_value());
  std::printf("[qlm] window.open note before the create signal: %s\n", *session->notesAtCreate > 0 ? "yes" : "no");
}

TEST_F(LinuxBridge, DemoPortalHomePostsOnEveryChannelFromTheTopPageAndItsFrames) {
  ASSERT_EQ(session->homeFailure, "");
  struct Row {
    const char* channel;
    bool isMainFrame;
    const char* host;
    const char* reason;
  };
  const Row rows[] = {
      {"qlmDockBadge", true, practiceHost, "the badge buttons of the home page"},
      {"qlmReminders", true, practiceHost, "the reminder buttons"},
      {"deviceGrant", true, practiceHost, "the device grant buttons"},
      {"qlmAdminAlerts", true, practiceHost, "the other app's channels are posted too"},
      {"qlmDoxyPane", true, practiceHost, "the Doxy pane buttons"},
      {"staffDeviceKey", true, practiceHost, "the staff key buttons"},
      {"qlmReminders", false, elsewhereHost, "the cross-origin frame's buttons"},
      {"qlmReminders", false, practiceHost, "the same-origin frame's buttons"},
  };
  for (const Row& row : rows) {
    bool found = false;
    for (const Received& m : session->messages) {
      if (m.channel == row.channel && m.isMainFrame == row.isMainFrame && m.origin == session->origin(row.host)) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << row.reason;
  }
  EXPECT_GT(session->reportCount("error", "/portal?autorun"), 10u) << "each refused button reports its error";
}

TEST_F(LinuxBridge, NonTextBodyArrivesAsNotText) {
  bool found = false;
  for (const Received& m : session->messages) {
    if (m.channel == "qlmReminders" && !m.text) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(LinuxBridge, OneWayChannelDeliversAndReturnsNothing) {
  bool found = false;
  for (const Received& m : session->messages) {
    if (m.channel == "qlmDockBadge" && m.text == "{\"v\":1,\"count\":3}" && m.isMainFrame) found = true;
  }
  EXPECT_TRUE(found);
  const boost::json::object* posted = session->report("posted", "badge");
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->at("returned"), "undefined");
}

TEST_F(LinuxBridge, DockOpenEventTargetArrivesUnchanged) {
  const boost::json::object* event = session->report("event");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->at("name"), "qlm-desktop-dock-open");
  const boost::json::value expected = boost::json::object{{"v", 1}, {"type", "go"}, {"target", awkwardTarget}};
  EXPECT_EQ(event->at("detail"), expected);
}

TEST_F(LinuxBridge, BodiesCrossExactlyOrAsNotTextOnEveryChannel) {
  ASSERT_EQ(session->hostileFailure, "");
  const std::string withNul = std::string("{\"v\":1,\"count\":11}") + '\0' + std::string(200, 'x');
  struct Row {
    std::optional<std::string> expected;
    const char* why;
  };
  const Row rows[] = {
      {withNul, "U+0000 and everything after it arrive, so the reader sees the trailing text"},
      {std::nullopt, "a lone high surrogate has no UTF-8 form: not text"},
      {std::nullopt, "a lone low surrogate neither"},
      {"{\"probe\":\"pair\xF0\x9F\x98\x80\"}", "a surrogate pair is one character, exactly"},
  };
  const std::vector<std::string> channels = {"qlmReminders",   "qlmAdminAlerts", "qlmDoxyPane",
                                             "staffDeviceKey", "deviceGrant",    "qlmDockBadge"};
  for (const std::string& channel : channels) {
    std::vector<const Received*> heard;
    for (std::size_t i = session->beforeHostile; i < session->messages.size(); ++i) {
      if (session->messages[i].channel == channel && session->messages[i].isMainFrame)
        heard.push_back(&session->messages[i]);
    }
    ASSERT_EQ(heard.size(), std::size(rows)) << channel;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i]->text, rows[i].expected) << channel << ": " << rows[i].why;
    }
  }
}

TEST_F(LinuxBridge, AKeptWindowWithThePagesBuiltinsKeepsItsBindingsAndNoPageTextIsLogged) {
  ASSERT_EQ(session->hostileFailure, "");
  const boost::json::object* kept = session->report("kept-window");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->at("outcome").as_string(), "reply") << "the bindings of the window's first document still work";
  EXPECT_EQ(session->errorOutput.find("forged line"), std::string::npos) << session->errorOutput;
  EXPECT_EQ(session->errorOutput.find("page text"), std::string::npos) << session->errorOutput;
}

}  // namespace
}  // namespace qlm::linux_backend
