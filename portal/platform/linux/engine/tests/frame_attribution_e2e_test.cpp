// Which frame asked: the engine's dialogs, file chooser, camera requests and
// new windows name no frame, and the bridge extension's notes fill that in.
// Real engine, real extension, a local server with two origins (127.0.0.1 is
// the practice, 127.0.0.2 another site); the UI delegate below decides as the
// app's rules do and records what it was told.
#include "portal/capture/media_capture_policy.hpp"
#include "portal/platform/linux/engine/gtk_web_view.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/page_server.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>

namespace qlm::gtk::test {
namespace {

constexpr std::string_view doxyDomain = "doxy.example";

// The pages, by path. Every page reports through /report?label=...&value=...
const std::map<std::string, std::string>& pages() {
  static const std::map<std::string, std::string> all = {
      {"/main", R"HTML(<!doctype html><body><input type=file id=file><input type=file id=folder webkitdirectory>
<input type=file id=held onclick="event.preventDefault()">
<script>
function report(label, value) { fetch('/report?label=' + encodeURIComponent(label) + '&value=' + encodeURIComponent(String(value))); }
let loaded = 0;
function frameLoaded() { if (++loaded === 2) report('ready', 'yes'); }
addEventListener('message', function (e) { report(e.data.label, e.data.value); });
</script>
<iframe id=other src="http://127.0.0.2:PORT/frame" allow="camera;microphone" onload="frameLoaded()"></iframe>
<iframe id=same src="/same" onload="frameLoaded()"></iframe></body>)HTML"},
      {"/same", "<!doctype html><body>same</body>"},
      {"/frame", R"HTML(<!doctype html><body><script>
function tell(label, value) { parent.postMessage({ label: label, value: String(value) }, '*'); }
addEventListener('message', function (e) {
  const what = e.data;
  if (what === 'confirm') tell('frame-confirm', confirm('from the other site'));
  if (what === 'borrow') {
    const f = document.createElement('iframe');
    document.body.appendChild(f);
    tell('frame-borrowed-confirm', f.contentWindow.confirm.call(window, 'borrowed by the other site'));
  }
  if (what === 'parent') {
    try { parent.confirm('through the parent'); tell('frame-parent', 'called'); } catch (err) { tell('frame-parent', err.name); }
  }
  if (what === 'deleted') {
    delete window.confirm;
    tell('frame-deleted', typeof window.confirm === 'function' ? confirm('after delete') : 'gone');
  }
  if (what === 'camera') {
    navigator.mediaDevices.getUserMedia({ audio: true }).then(function () { tell('frame-camera', 'granted'); },
                                                              function (err) { tell('frame-camera', err.name); });
  }
  if (what === 'open') tell('frame-open', window.open('http://127.0.0.2:PORT/child') === null ? 'none' : 'window');
  if (what === 'detached') {
    const input = document.createElement('input');
    input.type = 'file';
    input.click();
    tell('frame-detached', 'clicked');
  }
});
</script></body>)HTML"},
      {"/child", "<!doctype html><body>child</body>"},
  };
  return all;
}

struct Asked {
  std::string what;  // the dialog's message, "file", "camera" or the new window's address
  FrameInfo frame;
  SecurityOrigin topLevel;
  bool folders = false;  // a file chooser that takes folders
};

// Shows (answers "yes" to) what comes from a practice frame, refuses the rest,
// as the app's rules do; camera and microphone through the capture rule.
struct RecordingUi : UiDelegate {
  explicit RecordingUi(MediaCaptureOrigin practiceOrigin, Platform& on)
      : practice(std::move(practiceOrigin)), platform(on) {}

  bool fromPractice(const FrameInfo& frame) const { return mediaCaptureOrigin(frame.securityOrigin) == practice; }
  std::shared_ptr<WebView> createWebView(const std::shared_ptr<WebView>&,
                                         const std::shared_ptr<WebViewConfiguration>& c, const NavigationAction& action,
                                         const WindowFeatures&) override {
    asked.push_back({action.url ? action.url->absoluteString() : "", action.sourceFrame, {}});
    if (!fromPractice(action.sourceFrame)) return nullptr;
    auto child = platform.webEngine().makeWebView(*c);
    children.push_back(child);
    return child;
  }
  void webViewDidClose(const std::shared_ptr<WebView>&) override {}
  void runAlertPanel(const std::shared_ptr<WebView>&, const std::string& message, const FrameInfo& frame,
                     Once<> done) override {
    asked.push_back({message, frame, {}});
    done();
  }
  void runConfirmPanel(const std::shared_ptr<WebView>&, const std::string& message, const FrameInfo& frame,
                       Once<bool> done) override {
    asked.push_back({message, frame, {}});
    if (!fromPractice(frame)) return done(false);
    // Answered later, as a sheet would be.
    platform.mainQueue().post([done = std::make_shared<Once<bool>>(std::move(done))] { (*done)(true); });
  }
  void runTextInputPanel(const std::shared_ptr<WebView>&, const std::string& prompt, const std::optional<std::string>&,
                         const FrameInfo& frame, Once<std::optional<std::string>> done) override {
    asked.push_back({prompt, frame, {}});
    done(fromPractice(frame) ? std::optional<std::string>("typed") : std::nullopt);
  }
  void runOpenPanel(const std::shared_ptr<WebView>&, const OpenPanelParameters& parameters, const FrameInfo& frame,
                    Once<FileChoice> done) override {
    asked.push_back({"file", frame, {}, parameters.allowsDirectories});
    done(std::nullopt);
  }
  void pagePrintRequested(const std::shared_ptr<WebView>&) override {}
  void requestMediaCapturePermission(const std::shared_ptr<WebView>&, const SecurityOrigin& origin,
                                     const FrameInfo& frame, MediaCaptureRequest type,
                                     Once<MediaCaptureDecision> decision) override {
    asked.push_back({"camera", frame, origin});
    decision(mediaCaptureDecision(type, mediaCaptureOrigin(origin), mediaCaptureOrigin(frame.securityOrigin), practice,
                                  doxyDomain));
  }

  const Asked* find(const std::string& what) const {
    for (const Asked& a : asked) {
      if (a.what == what) return &a;
    }
    return nullptr;
  }

  MediaCaptureOrigin practice;
  Platform& platform;
  std::vector<Asked> asked;
  std::vector<std::shared_ptr<WebView>> children;
};

class FrameAttributionE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    extensionDirectory = QLM_WEB_EXTENSION_DIR;
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    server = std::make_unique<PageServer>(pages(), "0.0.0.0");
    ASSERT_GT(server->port(), 0);
    ui = std::make_shared<RecordingUi>(MediaCaptureOrigin("http", "127.0.0.1", server->port()), *platform);
    openPage({600, 400}, ui);
    // Stand-in camera and microphone, so the engine gets as far as asking.
    auto* engineView = std::dynamic_pointer_cast<GtkWebView>(view)->view();
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(engineView), TRUE);
    view->load(*Url::parse(practice() + "/main"), 10);
    ASSERT_TRUE(spinUntil([&] { return server->report("ready").has_value(); }, 20.0)) << "the page did not load";
  }
  void TearDown() override {
    if (ui) ui->children.clear();
    GtkE2eTest::TearDown();
    server.reset();
  }
  std::string practice() const { return "http://127.0.0.1:" + std::to_string(server->port()); }
  SecurityOrigin practiceOrigin() const { return {"http", "127.0.0.1", server->port()}; }
  SecurityOrigin otherOrigin() const { return {"http", "127.0.0.2", server->port()}; }

  // Runs `script` in the main frame's page world and waits for `label`'s report.
  std::optional<std::string> runAndWait(const std::string& script, const std::string& label) {
    view->callAsyncJavaScript(script, {});
    spinUntil([&] { return server->report(label).has_value(); }, 10.0);
    return server->report(label);
  }
  std::optional<std::string> askFrame(const std::string& what, const std::string& label) {
    return runAndWait("document.getElementById('other').contentWindow.postMessage('" + what + "', '*');", label);
  }

  std::unique_ptr<PageServer> server;
  std::shared_ptr<RecordingUi> ui;
};

std::string describe(const FrameInfo& frame) {
  const auto& o = frame.securityOrigin;
  return std::string(frame.isMainFrame ? "main " : "iframe ") + o.protocol + "://" + o.host + ":" +
         std::to_string(o.port);
}

TEST_F(FrameAttributionE2e, DialogsNameTheFrameThatCalledThem) {
  struct Row {
    const char* script;
    const char* label;
    const char* message;
    bool isMainFrame;
    bool practiceFrame;
    const char* pageSaw;
    const char* reason;
  };
  const Row rows[] = {
      {"report('main-confirm', confirm('from the practice'));", "main-confirm", "from the practice", true, true, "true",
       "the practice's main frame is shown and answered"},
      {"alert('plain alert'); report('main-alert', 'done');", "main-alert", "plain alert", true, true, "done",
       "an alert of the main frame"},
      {"report('main-prompt', prompt('name?', 'x'));", "main-prompt", "name?", true, true, "typed",
       "a prompt of the main frame gets the typed text"},
      {"report('same-confirm', document.getElementById('same').contentWindow.confirm('same-origin frame'));",
       "same-confirm", "same-origin frame", false, true, "true", "a practice iframe's own function speaks for it"},
      {"const f = document.createElement('iframe'); document.body.appendChild(f);"
       "report('fresh-confirm', f.contentWindow.confirm.call(window, 'from a fresh frame'));",
       "fresh-confirm", "from a fresh frame", false, true, "true",
       "a function taken from a fresh about:blank frame is that frame's wrapper"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(runAndWait(row.script, row.label), row.pageSaw) << row.reason;
    const Asked* asked = ui->find(row.message);
    ASSERT_NE(asked, nullptr) << row.reason;
    const FrameInfo expected{row.isMainFrame, row.practiceFrame ? practiceOrigin() : otherOrigin()};
    EXPECT_EQ(describe(asked->frame), describe(expected)) << row.reason;
  }
}

TEST_F(FrameAttributionE2e, AnotherSitesFrameIsRefusedHoweverItCalls) {
  struct Row {
    const char* what;
    const char* label;
    const char* message;  // what the delegate was asked, if anything
    const char* pageSaw;
    const char* reason;
  };
  const Row rows[] = {
      {"confirm", "frame-confirm", "from the other site", "false", "its own confirm"},
      {"borrow", "frame-borrowed-confirm", "borrowed by the other site", "false",
       "a function borrowed from its own fresh frame speaks for the other site"},
      {"parent", "frame-parent", nullptr, "SecurityError", "the parent's function is out of reach"},
      {"deleted", "frame-deleted", nullptr, "gone", "deleting the wrapper leaves no engine function behind"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(askFrame(row.what, row.label), row.pageSaw) << row.reason;
    if (row.message == nullptr) continue;
    const Asked* asked = ui->find(row.message);
    ASSERT_NE(asked, nullptr) << row.reason;
    EXPECT_EQ(describe(asked->frame), describe(FrameInfo{false, otherOrigin()})) << row.reason;
  }
  EXPECT_EQ(ui->find("through the parent"), nullptr);
}

TEST_F(FrameAttributionE2e, CameraRequestsAreDecidedByTheCaptureRuleWithTheRealFrame) {
  EXPECT_EQ(
      runAndWait(
          "navigator.mediaDevices.getUserMedia({ audio: true }).then(function () { report('main-camera', 'granted'); },"
          " function (e) { report('main-camera', e.name); });",
          "main-camera"),
      "granted");
  const Asked* asked = ui->find("camera");
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(describe(asked->frame), describe(FrameInfo{true, practiceOrigin()}));
  EXPECT_EQ(describe(FrameInfo{true, asked->topLevel}), describe(FrameInfo{true, practiceOrigin()}));
  ui->asked.clear();
  EXPECT_EQ(askFrame("camera", "frame-camera"), "NotAllowedError") << "another site's frame inside the practice";
  asked = ui->find("camera");
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(describe(asked->frame), describe(FrameInfo{false, otherOrigin()}));
}

TEST_F(FrameAttributionE2e, NewWindowsKnowTheirOpener) {
  EXPECT_EQ(runAndWait("report('main-open', window.open('/child') === null ? 'none' : 'window');", "main-open"),
            "window");
  const Asked* asked = ui->find(practice() + "/child");
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(describe(asked->frame), describe(FrameInfo{true, practiceOrigin()}));
  EXPECT_EQ(ui->children.size(), 1u);
  EXPECT_EQ(askFrame("open", "frame-open"), "none");
  asked = ui->find("http://127.0.0.2:" + std::to_string(server->port()) + "/child");
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(describe(asked->frame), describe(FrameInfo{false, otherOrigin()}));
  EXPECT_EQ(ui->children.size(), 1u) << "no window for the other site";
}

TEST_F(FrameAttributionE2e, TheFileChooserNamesTheClickedInputsFrame) {
  view->callAsyncJavaScript("document.getElementById('file').click();", {});
  ASSERT_TRUE(spinUntil([&] { return ui->find("file") != nullptr; }, 10.0)) << "the engine opened no chooser";
  EXPECT_EQ(describe(ui->find("file")->frame), describe(FrameInfo{true, practiceOrigin()}));
}

TEST_F(FrameAttributionE2e, AFramesChooserNeverBorrowsThePracticesNote) {
  // The practice clicks a file input that opens nothing; right after, a frame
  // of another site clicks an input outside its document.
  view->callAsyncJavaScript("document.getElementById('held').click();", {});
  spinFor(0.3);
  ASSERT_EQ(askFrame("detached", "frame-detached"), "clicked");
  if (!spinUntil([&] { return ui->find("file") != nullptr; }, 5.0)) {
    GTEST_SKIP() << "the engine opened no chooser for the frame's call (no user activation there)";
  }
  EXPECT_NE(describe(ui->find("file")->frame), describe(FrameInfo{true, practiceOrigin()}))
      << "the practice's note proves only the practice's own call";
  EXPECT_EQ(describe(ui->find("file")->frame), describe(FrameInfo{false, otherOrigin()}))
      << "the frame's own call gives its own note";
}

TEST_F(FrameAttributionE2e, ADirectoryInputIsOfferedTheFolderChooser) {
  struct Case {
    const char* input;
    bool folders;
    const char* why;
  };
  const Case cases[] = {
      {"file", false, "a plain file input chooses files"},
      {"folder", true, "a directory input (webkitdirectory) can only be answered with a folder"},
  };
  for (const auto& row : cases) {
    ui->asked.clear();
    view->callAsyncJavaScript("document.getElementById(id).click();", {{"id", std::string(row.input)}});
    ASSERT_TRUE(spinUntil([&] { return ui->find("file") != nullptr; }, 10.0)) << row.why;
    EXPECT_EQ(ui->find("file")->folders, row.folders) << row.why;
    EXPECT_EQ(describe(ui->find("file")->frame), describe(FrameInfo{true, practiceOrigin()})) << row.why;
  }
}

}  // namespace
}  // namespace qlm::gtk::test
