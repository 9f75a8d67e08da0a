// The GTK window under a real main loop (Xvfb in the test session): the
// list, the preset buttons, the key box, the alerts and the report.
#include "uninstaller/gtk/uninstaller_window.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/fakes.hpp"
#include "uninstaller/gtk/glib_queues.hpp"

// Last: Xlib's macros (None, Status) would rename gtest's and GTK's words.
#include <gdk/x11/gdkx.h>
#include <X11/extensions/XTest.h>

namespace qlm {
namespace {

using namespace std::chrono_literals;
using UninstallPolicy::Copy;

// Runs the default main context by hand until done() holds, and returns false once the limit has
// passed. The condition is tested first, so one that already holds succeeds without turning the
// loop. Iterations don't block; the 5 ms sleep only keeps an idle loop from spinning. The deadline
// is checked between iterations, so a handler that blocks can overrun it.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The condition can't come true, so this turns the loop for the full 300 ms. It serves where there
// is nothing to poll for, such as layout, or a check that something did not happen.
void settle() {
  pumpUntil([] { return false; }, 300ms);
}

// Works only for a check button whose child widget is a GtkLabel; a button that uses the plain
// label property has no child to return.
std::string title(GtkWidget* box) {
  return gtk_label_get_text(GTK_LABEL(gtk_check_button_get_child(GTK_CHECK_BUTTON(box))));
}

bool ticked(GtkWidget* box) { return gtk_check_button_get_active(GTK_CHECK_BUTTON(box)); }

std::vector<bool> ticks(const UninstallerWindow& window) {
  std::vector<bool> result;
  for (auto* box : window.boxes()) result.push_back(ticked(box));
  return result;
}

// g_object_get hands back a newly allocated copy of the string, so it is freed here once copied.
// An unset property reads as an empty string.
std::string dialogText(GtkWidget* dialog, const char* property) {
  gchar* text = nullptr;
  g_object_get(dialog, property, &text, nullptr);
  std::string value = text != nullptr ? text : "";
  g_free(text);
  return value;
}

// Every text drawn in `root` that names a thing of the Mac.
void collectMacWords(GtkWidget* widget, std::vector<std::string>& found) {
  if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
    const std::string text = gtk_label_get_text(GTK_LABEL(widget));
    for (const char* name : {"Mac", "macOS", "Dock", "Touch ID", "System Settings", "Finder"}) {
      if (text.find(name) != std::string::npos) found.push_back(text);
    }
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    collectMacWords(child, found);
  }
}
std::vector<std::string> macWordsIn(GtkWidget* root) {
  std::vector<std::string> found;
  collectMacWords(root, found);
  return found;
}

// What assistive technologies find: "role|name|focused" for each check box
// and button of this process's windows, read while the main loop runs.
std::vector<std::string> accessibleControls() {
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {"/usr/bin/python3", QLMU_ATSPI_SCRIPT, pid.c_str(), nullptr};
  GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (process == nullptr) return {};
  struct Result {
    bool done = false;
    std::string output;
  } result;
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* into = static_cast<Result*>(data);
        char* out = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr) && out) {
          into->output = out;
        }
        g_free(out);
        into->done = true;
      },
      &result);
  pumpUntil([&] { return result.done; }, 30000ms);
  g_object_unref(process);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < result.output.size()) {
    const auto end = result.output.find('\n', start);
    lines.push_back(result.output.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A key as the X server delivers it to the focused window, Control held when asked.
bool pressKey(KeySym key, bool withControl = false) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (gdk == nullptr || !GDK_IS_X11_DISPLAY(gdk)) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GTK 4.18 deprecates its X11 calls; the keys go to the X server
      Display* display = gdk_x11_display_get_xdisplay(gdk);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display, key);
  if (withControl) XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (withControl) XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
  settle();
  return true;
}

// Emits the signal directly, so the handlers have run by the time this returns. It doesn't ask
// whether the button is sensitive or visible, so tests check those separately.
void click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }

GtkWidget* buttonLabelled(GtkWidget* root, const std::string& label) {
  if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) != nullptr &&
      label == gtk_button_get_label(GTK_BUTTON(root))) {
    return root;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = buttonLabelled(child, label)) return found;
  }
  return nullptr;
}

// Presses the alert's button `index` as the user would.
void press(GtkWidget* alert, std::size_t index) {
  const char* label = adw_alert_dialog_get_response_label(ADW_ALERT_DIALOG(alert), std::to_string(index).c_str());
  GtkWidget* button = label != nullptr ? buttonLabelled(alert, label) : nullptr;
  ASSERT_NE(button, nullptr) << "no button " << index;
  click(button);
}

std::string screenshot(const char* name) { return std::string(QLM_UNINSTALLER_BINARY_DIR) + "/" + name; }

class Window : public testing::Test {
 protected:
  // GTEST_SKIP returns from here and the test body doesn't run, but TearDown still does, with both
  // pointers null.
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run in scripts/test-session)";
    if (!gtk_init_check()) GTEST_SKIP() << "GTK cannot open the display";
    for (const auto& copy : {currentClient, currentAdmin, oldAdmin, oldClient}) {
      discovery.bundles[copy.path] = {copy.bundleID, copy.version};
    }
    window = std::make_unique<UninstallerWindow>(nullptr);
    // The window must exist first, because the controller is built on a reference to it.
    controller = std::make_unique<UninstallerController>(*window, ControllerSystems{discovery, actions, queues},
                                                         "/home/me", std::nullopt);
    window->connect(*controller, [this] { quitAsked = true; });
    window->present();
    controller->launched();
    // Checked before the loop is next pumped, while the search has yet to fill the list.
    EXPECT_FALSE(gtk_widget_get_sensitive(window->removeButton())) << "controls disabled while searching";
    ASSERT_TRUE(pumpUntil([&] { return window->boxes().size() == 4; }));
    settle();
  }
  // The controller goes before the window it refers to. Resetting an empty pointer does nothing,
  // so this also holds after a skipped set-up or a test that has already reset both.
  void TearDown() override {
    controller.reset();
    window.reset();
  }

  const Copy currentClient{"/Applications/Quellmoor.app", "org.quellmoor.portal", "2.0.5", ""};
  const Copy currentAdmin{"/Applications/Quellmoor Admin.app", "org.quellmoor.admin", "2.0.5", ""};
  const Copy oldAdmin{"/Applications/Old/Quellmoor Admin.app", "org.quellmoor.admin", "1.9", ""};
  const Copy oldClient{"/home/me/Downloads/Quellmoor.app", "org.quellmoor.portal", "", ""};
  // Members are destroyed in reverse order, so the fakes and the queues declared here outlive the
  // window and the controller that use them.
  test::FakeDiscovery discovery;
  test::FakeActions actions;
  GlibQueues queues;
  std::unique_ptr<UninstallerWindow> window;
  std::unique_ptr<UninstallerController> controller;
  bool quitAsked = false;
};

TEST_F(Window, ListsCopiesAndPresetsTickAndTheKeyBoxFollows) {
  const auto& boxes = window->boxes();
  EXPECT_EQ(title(boxes[0]), "Quellmoor Admin 2.0.5 \u2014 /Applications/Quellmoor Admin.app (current copy)");
  EXPECT_EQ(title(boxes[1]), "Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)");
  EXPECT_EQ(title(boxes[2]), "Quellmoor Admin 1.9 \u2014 /Applications/Old/Quellmoor Admin.app (old copy)");
  EXPECT_EQ(title(boxes[3]), "Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(boxes[3]), "~/Downloads/Quellmoor.app");
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(window->status())), std::string("Found 4 copies. Old copies are selected."));
  EXPECT_EQ(ticks(*window), (std::vector<bool>{false, false, true, true}));
  EXPECT_TRUE(gtk_widget_get_sensitive(window->removeButton()));
  EXPECT_TRUE(ticked(window->dataBox()));
  EXPECT_FALSE(gtk_widget_get_visible(window->keyBox()));
  EXPECT_TRUE(saveScreenshot(window->window(), screenshot("uninstaller-list.png")));
  click(window->selectAll());
  EXPECT_EQ(macWordsIn(window->window()), std::vector<std::string>{}) << "with the key box on show";
  click(window->selectOld());

  click(window->selectAll());
  EXPECT_EQ(ticks(*window), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(gtk_widget_get_visible(window->keyBox()));
  gtk_check_button_set_active(GTK_CHECK_BUTTON(window->keyBox()), TRUE);
  gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[2]), FALSE);  // the user unticks an admin copy
  EXPECT_FALSE(gtk_widget_get_visible(window->keyBox()));
  EXPECT_FALSE(ticked(window->keyBox())) << "hidden and unticked";
  gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[2]), TRUE);
  EXPECT_TRUE(gtk_widget_get_visible(window->keyBox()));
  EXPECT_FALSE(ticked(window->keyBox()));
  click(window->selectOld());
  EXPECT_EQ(ticks(*window), (std::vector<bool>{false, false, true, true}));
  EXPECT_FALSE(gtk_widget_get_visible(window->keyBox()));
}

TEST_F(Window, ConfirmationAlertsThenTheReportInPlaceOfTheList) {
  click(window->selectAll());
  gtk_check_button_set_active(GTK_CHECK_BUTTON(window->keyBox()), TRUE);
  click(window->removeButton());
  ASSERT_NE(window->openAlert(), nullptr);
  GtkWidget* alert = window->openAlert();
  EXPECT_EQ(dialogText(alert, "heading"), "Move these 4 copies to the Trash?");
  EXPECT_EQ(dialogText(alert, "body"),
            "\u2022 Quellmoor Admin 2.0.5 \u2014 /Applications/Quellmoor Admin.app (current copy)\n"
            "\u2022 Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)\n"
            "\u2022 Quellmoor Admin 1.9 \u2014 /Applications/Old/Quellmoor Admin.app (old copy)\n"
            "\u2022 Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)\n"
            "And what the app kept on this computer:\n"
            "\u2022 \u201cStay signed in on this computer\u201d, if it was on\n\n"
            "A copy that is open is asked to quit first. You can put anything back from the Trash.");
  settle();
  EXPECT_TRUE(saveScreenshot(alert, screenshot("uninstaller-confirm.png")));
  EXPECT_EQ(macWordsIn(alert), std::vector<std::string>{});
  press(alert, 1);  // Cancel
  settle();
  EXPECT_EQ(window->openAlert(), nullptr);
  EXPECT_TRUE(actions.calls.empty()) << "Cancel changes nothing";
  EXPECT_EQ(ticks(*window), (std::vector<bool>{true, true, true, true}));

  click(window->removeButton());
  press(window->openAlert(), 0);  // Move to Trash
  ASSERT_TRUE(pumpUntil([&] { return window->openAlert() != nullptr; }));
  alert = window->openAlert();
  EXPECT_EQ(dialogText(alert, "heading"),
            "Also remove this computer\u2019s fingerprint sign-in to the Provider Console?");
  EXPECT_EQ(dialogText(alert, "body"),
            "You\u2019ll sign in with the emailed code and your authenticator code until you add this computer again "
            "under Settings \u2192 My settings \u2192 Saved devices. Your desktop may ask you to unlock your keyring.");
  EXPECT_EQ(macWordsIn(alert), std::vector<std::string>{});
  adw_dialog_close(ADW_DIALOG(alert));  // dismissed: keeps the key, still removes the copies
  ASSERT_TRUE(pumpUntil([&] { return controller->state() == UninstallerController::State::done; }));
  settle();
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(window->status())), std::string("Done."));
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(window->quitButton())), std::string("Done"));
  EXPECT_FALSE(gtk_widget_get_visible(window->removeButton()));
  EXPECT_FALSE(gtk_widget_get_visible(window->dataBox()));
  EXPECT_FALSE(gtk_widget_get_visible(window->selectAll()));
  GtkWidget* first = gtk_widget_get_first_child(window->list());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(first)), std::string("Removed 4 older copies of the app."));
  EXPECT_EQ(
      std::count(actions.calls.begin(), actions.calls.end(), "keychain org.quellmoor.staff-device-key.credential"), 0);
  EXPECT_TRUE(saveScreenshot(window->window(), screenshot("uninstaller-report.png")));
  EXPECT_EQ(macWordsIn(window->window()), std::vector<std::string>{});
  click(window->quitButton());
  EXPECT_TRUE(quitAsked) << "Done still ends the program";
}

// The window as a screen reader and a keyboard user meet it: every check box
// named by its title, the focus on the first copy once the list is there,
// Escape and Ctrl+W leaving as Quit does.
TEST_F(Window, CheckBoxesAreNamedTheFocusStartsOnTheListAndEscapeOrCtrlWQuits) {
  ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window->window())); }));
  click(window->selectAll());
  settle();
  const auto controls = accessibleControls();
  const std::vector<std::string> boxes{
      "check box|Quellmoor Admin 2.0.5 \u2014 /Applications/Quellmoor Admin.app (current copy)|",
      "check box|Quellmoor 2.0.5 \u2014 /Applications/Quellmoor.app (current copy)|",
      "check box|Quellmoor Admin 1.9 \u2014 /Applications/Old/Quellmoor Admin.app (old copy)|",
      "check box|Quellmoor \u2014 ~/Downloads/Quellmoor.app (old copy)|",
      "check box|Also remove the app\u2019s data in your home folder|",
      "check box|Also remove this computer\u2019s fingerprint sign-in to the console|"};
  std::vector<std::string> named;
  for (auto line : controls) {
    if (line.rfind("check box|", 0) != 0) continue;
    if (line.size() > 8 && line.substr(line.size() - 8) == "|focused") line.resize(line.size() - 7);
    named.push_back(line);
  }
  EXPECT_EQ(named, boxes);
  EXPECT_NE(std::find(controls.begin(), controls.end(), boxes[0] + "focused"), controls.end())
      << "the focus on the first copy, not on the list's pane: " << ::testing::PrintToString(controls);

  ASSERT_TRUE(pressKey(XK_Escape));
  EXPECT_TRUE(quitAsked) << "Escape";
  quitAsked = false;
  ASSERT_TRUE(pressKey(XK_w, true));
  EXPECT_TRUE(quitAsked) << "Ctrl+W";
}

// Where `widget` lies in the window, in the window's own coordinates.
graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* window) {
  graphene_rect_t bounds;
  // On failure the top is -1, which fails both the "at least 0" check and the order check, whose
  // starting value is also -1.
  if (!gtk_widget_compute_bounds(widget, window, &bounds)) graphene_rect_init(&bounds, -1, -1, 0, 0);
  return bounds;
}

TEST(ManyCopiesWindow, TheListScrollsAndEveryControlStaysInsideTheResizableWindow) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run in scripts/test-session)";
  if (!gtk_init_check()) GTEST_SKIP() << "GTK cannot open the display";
  test::FakeDiscovery discovery;
  for (int i = 0; i < 40; ++i) {
    discovery.bundles["/home/me/Downloads/Copy " + std::to_string(i) + "/Quellmoor.app"] = {"org.quellmoor.portal",
                                                                                            "1.0"};
  }
  test::FakeActions actions;
  GlibQueues queues;
  UninstallerWindow window(nullptr);
  UninstallerController controller(window, {discovery, actions, queues}, "/home/me", std::nullopt);
  window.connect(controller, [] {});
  window.present();
  controller.launched();
  ASSERT_TRUE(pumpUntil([&] { return window.boxes().size() == 40; }));
  // Sizes and positions mean nothing until GTK has laid the window out, so the loop runs before
  // anything is measured.
  settle();
  GtkWidget* shown = window.window();
  EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(shown)));
  EXPECT_NE(gtk_widget_get_ancestor(window.list(), GTK_TYPE_SCROLLED_WINDOW), nullptr) << "the list scrolls";
  const float height = static_cast<float>(gtk_widget_get_height(shown));
  const float width = static_cast<float>(gtk_widget_get_width(shown));
  struct Row {
    GtkWidget* control;
    const char* why;
  };
  const Row rows[] = {{window.removeButton(), "Remove"},
                      {window.quitButton(), "Quit"},
                      {window.status(), "the status"},
                      {window.dataBox(), "the data box"},
                      {window.selectAll(), "the selection row"}};
  for (const auto& row : rows) {
    auto bounds = boundsIn(row.control, shown);
    EXPECT_GE(bounds.origin.y, 0.f) << row.why;
    // The bottom edge must leave a 20 pixel margin, with half a pixel for rounding: in a window
    // 500 high it may reach 480.5 at most.
    EXPECT_LE(bounds.origin.y + bounds.size.height, height - 20.f + 0.5f) << row.why << ": inside, with its margin";
    EXPECT_LE(bounds.origin.x + bounds.size.width, width) << row.why;
  }
  // The order of the elements is kept: the list, then the selection row, the boxes, the status, the buttons.
  float previous = -1;
  for (GtkWidget* control :
       {window.list(), window.selectAll(), window.dataBox(), window.status(), window.removeButton()}) {
    auto top = boundsIn(control, shown).origin.y;
    EXPECT_GT(top, previous);
    previous = top;
  }
  GtkWidget* last = window.boxes().back();
  // Bounds are not clipped by the scrolled area, so a top beyond the window's height shows that
  // the 40 rows overflow and need scrolling.
  EXPECT_GT(boundsIn(last, shown).origin.y, height) << "the last copies are scrolled out of view";
  EXPECT_TRUE(saveScreenshot(shown, screenshot("uninstaller-many-copies.png")));
}

TEST_F(Window, QuitStaysEnabledDuringTheRunAndEndsItWhereItStands) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> waiting{false};
  actions.whileQuitting = [released, &waiting] {
    waiting = true;
    released.wait();  // an open copy taking its time, or a password prompt left open
  };
  click(window->removeButton());
  press(window->openAlert(), 0);  // Move to Trash
  ASSERT_TRUE(pumpUntil([&] { return waiting.load(); }));
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(window->status())), std::string("Removing\u2026"));
  for (GtkWidget* control : {window->selectOld(), window->selectAll(), window->removeButton(), window->dataBox()}) {
    EXPECT_FALSE(gtk_widget_get_sensitive(control));
  }
  for (GtkWidget* box : window->boxes()) EXPECT_FALSE(gtk_widget_get_sensitive(box));
  EXPECT_TRUE(gtk_widget_get_sensitive(window->quitButton())) << "every control but Quit is disabled";
  EXPECT_TRUE(queues.backgroundBusy()) << "the program ends at once instead of waiting for the run";
  click(window->quitButton());
  EXPECT_TRUE(quitAsked);
  // The program ends: its window and controller go while the run still waits.
  controller.reset();
  window.reset();
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return !queues.backgroundBusy(); }));
  settle();  // the run's hand-back to the main thread finds no controller and does nothing
  EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "trash /home/me/Downloads/Quellmoor.app"), 1)
      << "the run went on only where it stood, on its own thread";
}

}  // namespace
}  // namespace qlm
