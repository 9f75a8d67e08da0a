// The settings window and the About panel through the real toolkit, driven
// by the real delegate: what GTK's widget and accessible tree shows, the
// preferences file and the autostart entry as other programs read them
// (python's plistlib, desktop-file-validate), and the keyring through secret-tool.
#include "portal/app/app_delegate.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"
#include "portal/platform/linux/tests/settings_portal_stand_in.hpp"
#include "portal/platform/linux/desktop/xdg_autostart.hpp"
#include "portal/staffkey/staff_credential_record.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace qlm::gtk::test {
namespace {

namespace fs = std::filesystem;

// A variable of the program's own (as the renderer choices are): a browser
// started for one of the app's links must not inherit it. Set before any
// thread starts.
constexpr const char* ownVariable = "QLM_E2E_OWN_VARIABLE";
const bool ownVariableSet = setenv(ownVariable, "inherited", 1) == 0;

// A command's standard output and exit status, run through the shell with
// arguments this test wrote itself.
struct Ran {
  int status = -1;
  std::string output;
};
Ran run(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) ran.output += buffer;
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// What a row of the window says, read the way a screen reader walks it:
// groups, then each row with its role and its value.
void readRows(GtkWidget* widget, std::vector<std::string>& out);

std::string switchState(GtkWidget* row) {
  for (GtkWidget* child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_SWITCH(child)) return gtk_switch_get_active(GTK_SWITCH(child)) ? "on" : "off";
    auto inner = switchState(child);
    if (!inner.empty()) return inner;
  }
  return {};
}

std::string suffixText(GtkWidget* row, const std::string& title) {
  for (GtkWidget* child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child) && gtk_widget_has_css_class(child, "dim-label")) {
      const std::string text = gtk_label_get_text(GTK_LABEL(child));
      if (text != title) return text;
    }
    auto inner = suffixText(child, title);
    if (!inner.empty()) return inner;
  }
  return {};
}

void readRow(GtkWidget* row, std::vector<std::string>& out) {
  if (ADW_IS_COMBO_ROW(row)) {
    const std::string title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
    auto* item = static_cast<GtkStringObject*>(adw_combo_row_get_selected_item(ADW_COMBO_ROW(row)));
    out.push_back("choice " + title + " = " + (item ? gtk_string_object_get_string(item) : "?"));
    return;
  }
  if (ADW_IS_ACTION_ROW(row)) {
    const std::string title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
    const std::string state = switchState(row);
    out.push_back(state.empty() ? "value " + title + " = " + suffixText(row, title)
                                : "switch " + title + " = " + state);
    return;
  }
  GtkWidget* child = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
  if (child && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child)) == GTK_ACCESSIBLE_ROLE_BUTTON) {
    out.push_back(std::string("button ") + gtk_button_get_label(GTK_BUTTON(child)) +
                  (gtk_widget_has_css_class(child, "destructive-action") ? " (destructive)" : ""));
  } else if (child && GTK_IS_LABEL(child)) {
    out.push_back(std::string("note ") + gtk_label_get_text(GTK_LABEL(child)));
  }
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& wanted);

void readRows(GtkWidget* widget, std::vector<std::string>& out) {
  if (!gtk_widget_get_visible(widget)) return;
  if (ADW_IS_PREFERENCES_GROUP(widget)) {
    out.push_back(std::string("group ") + adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(widget)));
    GtkWidget* list = findWidget(widget, [](GtkWidget* w) { return GTK_IS_LIST_BOX(w); });
    for (GtkWidget* row = list ? gtk_widget_get_first_child(list) : nullptr; row;
         row = gtk_widget_get_next_sibling(row)) {
      if (GTK_IS_LIST_BOX_ROW(row) && gtk_widget_get_visible(row)) readRow(row, out);
    }
    return;
  }
  if (GTK_IS_LINK_BUTTON(widget)) {
    out.push_back(std::string("link ") + gtk_button_get_label(GTK_BUTTON(widget)) + " " +
                  gtk_link_button_get_uri(GTK_LINK_BUTTON(widget)));
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    out.push_back(std::string("text ") + gtk_label_get_text(GTK_LABEL(widget)));
    return;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    readRows(child, out);
  }
}

// What the widget showed in the frame its window last drew; null while a
// change waits for the next frame (each change drops the widget's last drawing).
GskRenderNode* lastDrawing(GtkWidget* widget) {
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
  g_object_unref(paintable);
  return gtk_snapshot_free_to_node(snapshot);
}

// Whether the widget's window has drawn it since its last change. A Wayland
// compositor asks for no frames of a window it does not show (one under
// another), so this waits on the compositor, not on a time.
bool drawnSinceItChanged(GtkWidget* widget) {
  GskRenderNode* node = gtk_widget_get_width(widget) > 0 ? lastDrawing(widget) : nullptr;
  if (node == nullptr) return false;
  gsk_render_node_unref(node);
  return true;
}

// Everything of a widget as its window drew it, saved as a PNG.
void saveScreenshot(GtkWidget* widget, const std::string& name) {
  // A loaded machine may take a while to give a new window its size and draw it.
  ASSERT_TRUE(spinUntil([&] { return drawnSinceItChanged(widget); }, 10.0)) << name << ": never drawn";
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GskRenderNode* node = lastDrawing(widget);
  ASSERT_NE(node, nullptr) << name;
  GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  graphene_rect_t bounds;
  graphene_rect_init(&bounds, 0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
  fs::create_directories(QLM_SCREENSHOT_DIR);
  const std::string path = std::string(QLM_SCREENSHOT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_texture_save_to_png(texture, path.c_str())) << path;
  g_object_unref(texture);
  gsk_render_node_unref(node);
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& wanted) {
  if (wanted(root)) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = findWidget(child, wanted)) return found;
  }
  return nullptr;
}

std::string widgetText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  return {};
}

class SettingsWindowE2e : public GtkE2eTest {
 protected:
  SettingsWindowE2e() {
    adjustOptions = [this](LinuxPlatformOptions& options) {
      options.usePreferencesFile = true;
      options.infoPlist = fs::path(QLM_TEST_INFO_PLIST);
      options.iconPath = std::string(QLM_TEST_APP_ICON);
      linux_backend::AutostartFacts facts;
      facts.desktopId = options.applicationId;
      facts.name = "Quellmoor";
      facts.comment = "Your practice's client portal";
      facts.executable = "/Applications/Quellmoor.app/Contents/MacOS/quellmoor";
      facts.icon = fs::path(QLM_TEST_APP_ICON);
      options.autostart = facts;
      options.ownVariables = {ownVariable};
      applicationId = options.applicationId;
    };
  }

  void TearDown() override {
    if (delegate) {
      if (auto main = delegate->mainWindow()) main->close();
      delegate.reset();
    }
    std::error_code error;
    if (!applicationId.empty()) fs::remove_all(configHome() / applicationId, error);
    GtkE2eTest::TearDown();
  }

  static fs::path configHome() { return fs::path(std::getenv("XDG_CONFIG_HOME")); }
  static fs::path dataHome() { return fs::path(std::getenv("XDG_DATA_HOME")); }

  // A stand-in browser, the desktop's handler of web addresses, that notes
  // each address with whether it inherited the program's own variable.
  fs::path installRecorder() {
    const fs::path notes = configHome() / ("opened-" + std::to_string(getpid()) + ".txt");
    const fs::path script = configHome() / "qlm-test-recorder";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"${" << ownVariable << ":-clean}\" >> '"
                          << notes.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dataHome() / "applications");
    std::ofstream(dataHome() / "applications" / "qlm-test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(configHome() / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=qlm-test-recorder.desktop\n";
    return notes;
  }
  static std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path preferencesFile() const { return configHome() / applicationId / "preferences.plist"; }
  fs::path autostartFile() const { return configHome() / "autostart" / (applicationId + ".desktop"); }

  // The demo portal's address by default, which another suite's portal may be serving meanwhile.
  void launch(const AppFlavor& flavor, const std::string& site = "https://portal.quellmoor.localhost:8443") {
    auto made = makeAppValues(site, flavor, std::nullopt);
    delegate = AppDelegate::create(*platform, std::get<AppValues>(made));
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
  }

  GtkWindow* aboutPanel() { return dynamic_cast<GtkSettingsWindowSystem&>(platform->settingsWindows()).aboutPanel(); }
  // Shows the About panel through the app menu's command; whether it came on screen.
  bool showAbout() {
    MenuItem about;
    about.action = MenuAction::showAbout;
    delegate->performMenuAction(about);
    return spinUntil([&] {
      GtkWindow* panel = aboutPanel();
      return panel != nullptr && gtk_widget_get_mapped(GTK_WIDGET(panel));
    });
  }

  GtkSettingsWindow& openSettings() {
    // As a user does: once the main window is on screen, so that the
    // settings window comes over it, not under it.
    GtkWidget* main = GTK_WIDGET(dynamic_cast<GtkPortalWindow&>(*delegate->mainWindow()).gtkWindow());
    EXPECT_TRUE(spinUntil([&] { return drawnSinceItChanged(main); }, 10.0)) << "the main window was never drawn";
    MenuItem item;
    item.action = MenuAction::openAppSettings;
    delegate->performMenuAction(item);
    auto* shown = dynamic_cast<GtkSettingsWindow*>(delegate->openSettingsWindow().get());
    EXPECT_NE(shown, nullptr);
    spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown->gtkWindow())); });
    // The keychain read answers from the background queue through the main
    // queue, each in order: a mark sent the same way after it arrives after
    // its answer, however loaded the machine is.
    auto marked = std::make_shared<bool>(false);
    platform->backgroundQueue().async(
        [&queue = platform->mainQueue(), marked] { queue.post([marked] { *marked = true; }); });
    EXPECT_TRUE(spinUntil([&] { return *marked; }, 30.0)) << "the status read never answered";
    shown->redrawNow();
    return *shown;
  }

  // Clicks the tab's button in the view switcher, as the user does.
  void clickTab(GtkSettingsWindow& window, const std::string& title) {
    GtkWidget* root = GTK_WIDGET(window.gtkWindow());
    GtkWidget* button = findWidget(root, [&](GtkWidget* w) {
      if (!GTK_IS_TOGGLE_BUTTON(w)) return false;
      return findWidget(w, [&](GtkWidget* l) { return widgetText(l) == title; }) != nullptr;
    });
    ASSERT_NE(button, nullptr) << title;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    spinFor(0.1);
    window.redrawNow();
  }

  // The rows of the tab on show.
  std::vector<std::string> shownRows(GtkSettingsWindow& window) {
    GtkWidget* stack = findWidget(GTK_WIDGET(window.gtkWindow()), [](GtkWidget* w) { return ADW_IS_VIEW_STACK(w); });
    std::vector<std::string> rows;
    if (stack == nullptr) return rows;
    readRows(adw_view_stack_get_visible_child(ADW_VIEW_STACK(stack)), rows);
    return rows;
  }

  GtkWidget* rowTitled(GtkSettingsWindow& window, const std::string& title) {
    return findWidget(GTK_WIDGET(window.gtkWindow()), [&](GtkWidget* w) {
      return ADW_IS_PREFERENCES_ROW(w) && gtk_widget_is_drawable(w) &&
             title == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w));
    });
  }

  void flip(GtkSettingsWindow& window, const std::string& title, bool on) {
    GtkWidget* row = rowTitled(window, title);
    ASSERT_NE(row, nullptr) << title;
    GtkWidget* toggle = findWidget(row, [](GtkWidget* w) { return GTK_IS_SWITCH(w); });
    ASSERT_NE(toggle, nullptr) << title;
    gtk_switch_set_active(GTK_SWITCH(toggle), on);
    spinFor(0.1);
    window.redrawNow();
  }

  // The stored value of `key`, as python's own property-list reader sees the file.
  std::string storedValue(const std::string& key) {
    auto ran =
        run("python3 -c \"import plistlib,sys; print(repr(plistlib.load(open(sys.argv[1],'rb')).get(sys.argv[2])))\" " +
            quoted(preferencesFile().string()) + " " + quoted(key));
    EXPECT_EQ(ran.status, 0) << ran.output;
    if (!ran.output.empty() && ran.output.back() == '\n') ran.output.pop_back();
    return ran.output;
  }

  std::shared_ptr<AppDelegate> delegate;
  std::string applicationId;
};

// In the test's fresh home the app has never asked to show notifications.
TEST_F(SettingsWindowE2e, EachTabShowsItsRowsInBothFlavors) {
  struct Case {
    const AppFlavor* flavor;
    std::string tab;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       "General",
       {"group App", "switch Open at Login = off", "choice When I close the window = Keep running in the background",
        "switch Show the number on the launcher icon = on", "choice Text size = 100%", "group Portal",
        "button Account & portal settings…"}},
      {&AppFlavor::client(),
       "Sign-in & security",
       {"group Stay signed in on this computer", "value Status = Off", "button Set up on this computer…",
        "note It is turned on in the portal, under Settings → Sign-in & security.", "group Lock",
        "choice Lock with your password after the app is away for = 5 minutes",
        "note Away means hidden, minimized, or while the computer is locked or asleep.",
        "note Your login password unlocks it."}},
      {&AppFlavor::client(),
       "Notifications",
       {"group Reminders", "switch Show reminders on this computer = on", "value Desktop = Not turned on yet",
        "note The first time, turn reminders on in the portal, under Settings → Notifications & reminders: your "
        "desktop asks you then.",
        "button Open Notification settings…"}},
      {&AppFlavor::client(),
       "About",
       {"text Quellmoor", "text Version 2.0.5", "link Website https://portal.quellmoor.localhost",
        "link Help https://portal.quellmoor.localhost:8443/help",
        "link Crisis Support https://portal.quellmoor.localhost:8443/crisis-support",
        "link Check for Updates https://portal.quellmoor.localhost:8443/download",
        "text Copyright © 2026 Quellmoor Psychiatry"}},
      {&AppFlavor::admin(),
       "General",
       {"group App", "switch Open at Login = off", "choice When I close the window = Keep running in the background",
        "switch Show the number on the launcher icon = on", "choice Text size = 100%", "group Console",
        "button Console settings…"}},
      {&AppFlavor::admin(),
       "Sign-in & security",
       {"group Fingerprint sign-in to the console", "value This computer = Not set up",
        "button Set up fingerprint sign-in…", "button Open Saved devices…", "group Lock",
        "choice Lock with your password after the app is away for = 5 minutes",
        "note Away means hidden, minimized, or while the computer is locked or asleep.",
        "note Your login password unlocks it."}},
      {&AppFlavor::admin(),
       "Notifications",
       {"group Notify me about", "switch New crisis events = on", "switch Safety alerts = on",
        "switch New client messages = off", "switch Sign-off requests = off", "switch Refill requests = off",
        std::string("note ") + adminAlertsNote(), "group Desktop", "value Notifications = Not turned on yet",
        "button Allow notifications…"}},
      {&AppFlavor::admin(),
       "About",
       {"text Quellmoor Admin", "text Version 2.0.5", "link Website https://portal.quellmoor.localhost",
        "link Crisis Support https://portal.quellmoor.localhost:8443/crisis-support",
        "link Check for Updates https://portal.quellmoor.localhost:8443/download",
        "text Copyright © 2026 Quellmoor Psychiatry"}},
  };
  const AppFlavor* launched = nullptr;
  GtkSettingsWindow* window = nullptr;
  for (const auto& c : cases) {
    if (launched != c.flavor) {
      if (delegate) TearDown(), SetUp();
      launch(*c.flavor);
      window = &openSettings();
      launched = c.flavor;
      EXPECT_EQ(std::string(gtk_window_get_title(window->gtkWindow())), c.flavor->name + " Settings");
    }
    clickTab(*window, c.tab);
    EXPECT_EQ(shownRows(*window), c.rows) << c.flavor->id << " " << c.tab;
    const std::string shot =
        "settings-" + c.flavor->id + "-" + std::string(toRawValue(delegate->openSettingsModel()->tab.value()));
    saveScreenshot(GTK_WIDGET(window->gtkWindow()), shot);
  }
}

TEST_F(SettingsWindowE2e, AssistiveTechnologiesReadEveryControlOfBothFlavors) {
  struct Case {
    const AppFlavor* flavor;
    std::vector<std::string> controls;
  };
  const std::vector<std::string> header{"image|Quellmoor|",        "button|Close|",
                                        "page tab|General|",       "page tab|Sign-in & security|",
                                        "page tab|Notifications|", "page tab|About|"};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = header;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const std::vector<std::string> general{"list|App|",
                                         "check box|Open at Login|",
                                         "combo box|When I close the window|",
                                         "list|When I close the window|",
                                         "check box|Show the number on the launcher icon|checked",
                                         "combo box|Text size|",
                                         "list|Text size|"};
  auto then = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = general;
    all.insert(all.end(), rest.begin(), rest.end());
    return with(all);
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       then({"list|Portal|", "button|Account & portal settings…|", "list|Stay signed in on this computer|",
             "button|Set up on this computer…|", "list|Lock|",
             "combo box|Lock with your password after the app is away for|",
             "list|Lock with your password after the app is away for|", "list|Reminders|",
             "check box|Show reminders on this computer|checked", "button|Open Notification settings…|",
             "link|Website|", "link|Help|", "link|Crisis Support|", "link|Check for Updates|"})},
      {&AppFlavor::admin(),
       then({"list|Console|", "button|Console settings…|", "list|Fingerprint sign-in to the console|",
             "button|Set up fingerprint sign-in…|", "button|Open Saved devices…|", "list|Lock|",
             "combo box|Lock with your password after the app is away for|",
             "list|Lock with your password after the app is away for|", "list|Notify me about|",
             "check box|New crisis events|checked", "check box|Safety alerts|checked", "check box|New client messages|",
             "check box|Sign-off requests|", "check box|Refill requests|", "list|Desktop|",
             "button|Allow notifications…|", "link|Website|", "link|Crisis Support|", "link|Check for Updates|"})},
  };
  bool first = true;
  for (const auto& c : cases) {
    if (!first) TearDown(), SetUp();
    first = false;
    launch(*c.flavor);
    GtkSettingsWindow& window = openSettings();
    // The controls a screen reader offers, without the toolkit's own inner parts (AT-SPI 2.56 calls a
    // push button "button"). libadwaita 1.7 shows only pages that have been on show to assistive
    // technologies, so each tab is read on show; the header comes first in each reading.
    std::vector<std::string> controls;
    const std::vector<std::string> roles{"image|",     "button|",    "page tab|", "list|",
                                         "check box|", "combo box|", "link|"};
    for (const char* tab : {"General", "Sign-in & security", "Notifications", "About"}) {
      clickTab(window, tab);
      std::vector<std::string> shown;
      for (const auto& line : accessibleTree(c.flavor->name + " Settings")) {
        const bool control =
            std::any_of(roles.begin(), roles.end(), [&](const std::string& role) { return line.rfind(role, 0) == 0; });
        const auto name = line.substr(line.find('|') + 1);
        if (control && name.rfind("Gtk", 0) != 0 && name.rfind("Adw", 0) != 0 && name.rfind("|", 0) != 0) {
          shown.push_back(line);
        }
      }
      ASSERT_GE(shown.size(), header.size()) << tab;
      EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + header.size()), header) << tab;
      // GTK 4.18 still reports rows of the page left behind as on show: each control counts once.
      for (const auto& line : shown) {
        if (std::find(controls.begin(), controls.end(), line) == controls.end()) controls.push_back(line);
      }
    }
    EXPECT_EQ(controls, c.controls) << c.flavor->id;
  }
}

TEST_F(SettingsWindowE2e, ATabFitsTheWindowToItsHeight) {
  launch(AppFlavor::admin());
  GtkSettingsWindow& window = openSettings();
  spinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(window.gtkWindow())) > 0; });
  EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(window.gtkWindow())), 520);
  EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(window.gtkWindow())), 375);
  clickTab(window, "Notifications");
  EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(window.gtkWindow())) == 605; }))
      << gtk_widget_get_height(GTK_WIDGET(window.gtkWindow()));
  EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(window.gtkWindow())), 520);
}

TEST_F(SettingsWindowE2e, ControlsWriteTheFileAndApplyAtOnce) {
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  GtkWidget* size = rowTitled(window, "Text size");
  ASSERT_NE(size, nullptr);
  adw_combo_row_set_selected(ADW_COMBO_ROW(size), 3);  // the user picks 125%
  spinFor(0.1);
  EXPECT_EQ(storedValue("qlm.textSize"), "125");
  EXPECT_DOUBLE_EQ(delegate->mainWebView()->pageZoom(), 1.25) << "the page's zoom follows at once";

  flip(window, "Show the number on the launcher icon", false);
  EXPECT_EQ(storedValue("qlm.dockBadge"), "False");
  EXPECT_EQ(shownRows(window)[3], "switch Show the number on the launcher icon = off");
}

TEST_F(SettingsWindowE2e, OpenAtLoginWritesAValidAutostartEntryAndTakesItAway) {
  std::error_code error;
  fs::remove(autostartFile(), error);
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  flip(window, "Open at Login", true);
  ASSERT_TRUE(fs::exists(autostartFile()));
  const auto validated = run("desktop-file-validate " + quoted(autostartFile().string()));
  EXPECT_EQ(validated.status, 0) << validated.output;
  EXPECT_EQ(validated.output, "") << "no warnings either";
  std::ifstream in(autostartFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Exec=\"/Applications/Quellmoor.app/Contents/MacOS/quellmoor\"\n"), std::string::npos) << text;
  EXPECT_EQ(shownRows(window)[1], "switch Open at Login = on");

  flip(window, "Open at Login", false);
  EXPECT_FALSE(fs::exists(autostartFile()));
  EXPECT_EQ(shownRows(window)[1], "switch Open at Login = off");
}

TEST_F(SettingsWindowE2e, AnAutostartFolderThatCannotBeWrittenLeavesTheSwitchOff) {
  const fs::path folder = configHome() / "autostart";
  std::error_code error;
  const fs::path kept = configHome() / ("autostart-kept-" + std::to_string(getpid()));
  if (fs::exists(folder)) fs::rename(folder, kept, error);
  {
    std::ofstream blocker(folder);
  }  // a file where the folder should be
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  flip(window, "Open at Login", true);
  EXPECT_EQ(shownRows(window)[1], "switch Open at Login = off") << "the switch shows what is true";
  EXPECT_TRUE(fs::is_regular_file(folder));
  fs::remove(folder, error);
  if (fs::exists(kept)) fs::rename(kept, folder, error);
}

// Another program rewrites the preferences file while the window is open;
// the window takes the new values when it gets the focus back.
TEST_F(SettingsWindowE2e, AFileChangedElsewhereIsReadAgainWhenTheWindowGetsTheFocus) {
  if (auto why = x11Only("the focus needs a seat, which headless weston has none of"); !why.empty())
    GTEST_SKIP() << why;
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  GtkWindow* settings = window.gtkWindow();
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(settings); })) << "the window has the focus at first";
  const auto written =
      run("python3 -c \"import os,plistlib,sys; p=sys.argv[1]; os.makedirs(os.path.dirname(p), exist_ok=True); "
          "d=plistlib.load(open(p,'rb')) if os.path.exists(p) else {}; "
          "d['qlm.textSize']=110; d['qlm.lockAfterMinutes']=15; plistlib.dump(d, open(p+'.new','wb')); "
          "os.replace(p+'.new', p)\" " +
          quoted(preferencesFile().string()));
  ASSERT_EQ(written.status, 0) << written.output;

  delegate->mainWindow()->makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return !gtk_window_is_active(settings); })) << "the focus went to the main window";
  gtk_window_present(settings);
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(settings); })) << "and came back";
  spinFor(0.1);
  window.redrawNow();
  EXPECT_EQ(shownRows(window)[4], "choice Text size = 110%");
  EXPECT_DOUBLE_EQ(delegate->mainWebView()->pageZoom(), 1.1) << "the new size applies";

  flip(window, "Show the number on the launcher icon", false);
  EXPECT_EQ(storedValue("qlm.dockBadge"), "False");
  EXPECT_EQ(storedValue("qlm.lockAfterMinutes"), "15") << "not written back with the value the window had";
  EXPECT_EQ(storedValue("qlm.textSize"), "110");
}

// A keyring item as secret-tool shows it: its schema, service and account.
struct KeyringItem {
  std::string schema;
  std::string service;
  std::string account;
  bool operator==(const KeyringItem&) const = default;
  bool operator<(const KeyringItem& other) const {
    return std::tie(schema, service, account) < std::tie(other.schema, other.service, other.account);
  }
};

std::ostream& operator<<(std::ostream& out, const KeyringItem& item) {
  return out << item.schema << " " << item.service << " " << item.account;
}

constexpr const char* appSchema = "org.quellmoor.Keychain";
// Another program's schema with the same attribute names and values.
constexpr const char* otherSchema = "org.example.Other";

void storeInKeyring(const KeyringItem& item, const std::string& secret) {
  const auto stored =
      run("printf %s " + quoted(secret) + " | secret-tool store --label=qlm-test xdg:schema " + quoted(item.schema) +
          " service " + quoted(item.service) + " account " + quoted(item.account));
  ASSERT_EQ(stored.status, 0) << item << ": " << stored.output;
}

// Every item of the two schemas in the test's keyring, sorted.
std::vector<KeyringItem> keyringItems() {
  std::vector<KeyringItem> items;
  for (const char* schema : {appSchema, otherSchema}) {
    const auto found = run(std::string("secret-tool search --all xdg:schema ") + schema);
    KeyringItem item{schema, "", ""};
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("attribute.service = ", 0) == 0) item.service = line.substr(20);
      if (line.rfind("attribute.account = ", 0) == 0) item.account = line.substr(20);
      if (!item.service.empty() && !item.account.empty()) {
        items.push_back(item);
        item = {schema, "", ""};
      }
    }
  }
  std::sort(items.begin(), items.end());
  return items;
}

TEST_F(SettingsWindowE2e, ForgettingAsksWithADestructiveButtonAndRemovesExactlyThisComputersItems) {
  const std::string grant = "org.quellmoor.device-grant";
  const std::string credential = "org.quellmoor.staff-device-key.credential";
  const std::string enclave = "org.quellmoor.staff-device-key.enclave";
  const std::string biometry = "org.quellmoor.staff-device-key.biometry";
  const std::string alias = "qlm-staff-key-" + std::string(32, 'c');
  const std::string otherAlias = "qlm-staff-key-" + std::string(32, 'd');
  auto record = staffDeviceCredentialRecord("qsc_" + std::string(43, 'B'), alias);
  ASSERT_TRUE(record);
  struct Case {
    const AppFlavor* flavor;
    std::vector<std::pair<KeyringItem, std::string>> stored;
    std::vector<KeyringItem> left;
    const char* why;
  };
  const std::vector<Case> cases = {
      {&AppFlavor::client(),
       {{{appSchema, grant, "key"}, "k"},
        {{appSchema, grant, "public"}, "p"},
        {{appSchema, grant, "sealed"}, "s"},
        {{appSchema, grant, "info"}, "{}"},
        {{appSchema, grant, "declined"}, "1"},
        {{otherSchema, grant, "info"}, "x"}},
       {{appSchema, grant, "declined"}, {otherSchema, grant, "info"}},
       "client, the page not there: the grant's items here, the declined offer and other programs' items kept"},
      {&AppFlavor::admin(),
       {{{appSchema, credential, "current"}, std::string(record->begin(), record->end())},
        {{appSchema, enclave, alias}, "key"},
        {{appSchema, biometry, alias}, "state"},
        {{appSchema, enclave, otherAlias}, "an older key"},
        {{otherSchema, credential, "current"}, "x"}},
       {{appSchema, enclave, otherAlias}, {otherSchema, credential, "current"}},
       "admin: the record's key and the record; another key's item and other programs' items kept"},
  };
  bool first = true;
  for (const auto& c : cases) {
    if (!first) TearDown(), SetUp();
    first = false;
    run(std::string("secret-tool clear xdg:schema ") + appSchema);
    run(std::string("secret-tool clear xdg:schema ") + otherSchema);
    for (const auto& [item, secret] : c.stored) storeInKeyring(item, secret);
    const bool client = c.flavor->deviceGrant;
    const ForgetSignInQuestion asked = forgetSignInQuestion(client);

    // A site no one serves: the page can take no page commands, so forgetting is done here.
    launch(*c.flavor, "https://portal.quellmoor.localhost:1");
    GtkSettingsWindow& window = openSettings();
    clickTab(window, "Sign-in & security");
    const std::string status = client ? "value Status = " : "value This computer = ";
    const std::string forget = client ? "Forget this computer" : "Remove from this computer";
    const auto rows = shownRows(window);
    ASSERT_GE(rows.size(), 3u) << c.why;
    EXPECT_EQ(rows[1], status + (client ? "On" : "Set up")) << c.why;
    EXPECT_EQ(rows[2], "button " + forget + " (destructive)") << c.why;

    GtkWidget* button = findWidget(GTK_WIDGET(window.gtkWindow()), [&](GtkWidget* w) {
      const char* label = GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
      return label != nullptr && forget == label;
    });
    ASSERT_NE(button, nullptr) << c.why;
    g_signal_emit_by_name(button, "clicked");
    ASSERT_TRUE(spinUntil([&] { return window.question() != nullptr; })) << c.why;
    auto* question = ADW_ALERT_DIALOG(window.question());
    EXPECT_EQ(std::string(adw_alert_dialog_get_heading(question)), asked.title) << c.why;
    EXPECT_EQ(std::string(adw_alert_dialog_get_response_label(question, "confirm")), asked.confirm) << c.why;
    EXPECT_EQ(std::string(adw_alert_dialog_get_response_label(question, "cancel")), asked.cancel) << c.why;
    EXPECT_EQ(adw_alert_dialog_get_response_appearance(question, "confirm"), ADW_RESPONSE_DESTRUCTIVE) << c.why;
    saveScreenshot(GTK_WIDGET(window.question()), "settings-" + c.flavor->id + "-forget-question");
    // The user presses the question's own confirm button.
    GtkWidget* confirm = findWidget(GTK_WIDGET(question), [&](GtkWidget* w) {
      const char* label = GTK_IS_BUTTON(w) ? gtk_button_get_label(GTK_BUTTON(w)) : nullptr;
      return label != nullptr && asked.confirm == label;
    });
    ASSERT_NE(confirm, nullptr) << c.why;
    g_signal_emit_by_name(confirm, "clicked");
    EXPECT_TRUE(spinUntil([&] { return window.question() == nullptr; })) << c.why;

    // The status is read again a second later.
    EXPECT_TRUE(spinUntil(
        [&] {
          window.redrawNow();
          const auto now = shownRows(window);
          return now.size() > 1 && now[1] == status + (client ? "Off" : "Not set up");
        },
        5.0))
        << c.why;
    std::vector<KeyringItem> left = c.left;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(keyringItems(), left) << c.why;
  }
}

// The keychain read answers after the user closed the window again.
TEST_F(SettingsWindowE2e, ClosingTheWindowDuringAStatusRefreshIsHarmless) {
  run(std::string("secret-tool clear xdg:schema ") + appSchema);
  storeInKeyring({appSchema, "org.quellmoor.device-grant", "info"}, "{}");
  launch(AppFlavor::client());
  MenuItem item;
  item.action = MenuAction::openAppSettings;
  delegate->performMenuAction(item);
  auto* shown = dynamic_cast<GtkSettingsWindow*>(delegate->openSettingsWindow().get());
  ASSERT_NE(shown, nullptr);
  gtk_window_close(shown->gtkWindow());
  auto model = delegate->openSettingsModel();
  ASSERT_TRUE(model);
  EXPECT_TRUE(spinUntil([&] { return model->signInSetUp.value(); }, 5.0)) << "the answer still reaches the model";
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shown->gtkWindow()))) << "and does not bring the window back";

  GtkSettingsWindow& again = openSettings();
  EXPECT_EQ(&again, shown) << "the same window";
  clickTab(again, "Sign-in & security");
  EXPECT_EQ(shownRows(again)[1], "value Status = On");
}

TEST_F(SettingsWindowE2e, AboutPanelNamesTheAppAndLinksThePractice) {
  launch(AppFlavor::client());
  ASSERT_TRUE(showAbout());
  auto* dialog = GTK_ABOUT_DIALOG(aboutPanel());
  EXPECT_STREQ(gtk_about_dialog_get_program_name(dialog), "Quellmoor");
  EXPECT_STREQ(gtk_about_dialog_get_website(dialog), "https://portal.quellmoor.localhost");
  EXPECT_STREQ(gtk_about_dialog_get_website_label(dialog), "portal.quellmoor.localhost");
  EXPECT_NE(gtk_about_dialog_get_copyright(dialog), nullptr);
  // The link as the panel draws it: a link button named by the host, the only link shown.
  std::vector<GtkWidget*> links;
  std::function<void(GtkWidget*)> gather = [&](GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget)) return;
    const bool markupLink =
        GTK_IS_LABEL(widget) && std::string(gtk_label_get_label(GTK_LABEL(widget))).find("href=") != std::string::npos;
    if (GTK_IS_LINK_BUTTON(widget) || markupLink) links.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
      gather(child);
    }
  };
  gather(GTK_WIDGET(dialog));
  ASSERT_EQ(links.size(), 1u);
  ASSERT_TRUE(GTK_IS_LINK_BUTTON(links[0]));
  EXPECT_STREQ(gtk_link_button_get_uri(GTK_LINK_BUTTON(links[0])), "https://portal.quellmoor.localhost");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(links[0])), "portal.quellmoor.localhost");
  saveScreenshot(GTK_WIDGET(dialog), "about-client");
}

// Both links reach the desktop's handler through the app's opener, which
// starts it without the program's own variables (GTK's own launcher passed
// them on).
TEST_F(SettingsWindowE2e, LinksOfTheSettingsWindowAndTheAboutPanelOpenThroughTheAppsOpener) {
  ASSERT_TRUE(ownVariableSet);
  const fs::path notes = installRecorder();
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  clickTab(window, "About");
  GtkWidget* button = findWidget(GTK_WIDGET(window.gtkWindow()),
                                 [](GtkWidget* w) { return GTK_IS_LINK_BUTTON(w) && gtk_widget_is_drawable(w); });
  ASSERT_NE(button, nullptr) << "no link on the About tab";
  const std::string buttonAddress = gtk_link_button_get_uri(GTK_LINK_BUTTON(button));
  g_signal_emit_by_name(button, "clicked");

  ASSERT_TRUE(showAbout());
  GtkWidget* link = findWidget(GTK_WIDGET(aboutPanel()),
                               [](GtkWidget* w) { return GTK_IS_LINK_BUTTON(w) && gtk_widget_is_drawable(w); });
  ASSERT_NE(link, nullptr) << "no link on the About panel";
  g_signal_emit_by_name(link, "clicked");

  ASSERT_TRUE(spinUntil([&] { return linesOf(notes).size() >= 2; }, 15.0)) << "the handler was not started twice";
  std::vector<std::string> opened = linesOf(notes);
  std::sort(opened.begin(), opened.end());
  std::vector<std::string> expected{buttonAddress + " clean", "https://portal.quellmoor.localhost clean"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

// The About panel's website as a screen reader finds it, in both flavors: a
// link named by the site's text (not a label holding markup), which Tab
// reaches and Return opens through the app's opener.
TEST_F(SettingsWindowE2e, TheAboutPanelsWebsiteIsALinkTheKeyboardOpens) {
  if (auto why = x11Only("the focus needs a seat, which headless weston has none of"); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_TRUE(ownVariableSet);
  const std::string site = "portal.quellmoor.localhost";
  bool first = true;
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    if (!first) TearDown(), SetUp();
    first = false;
    const fs::path notes = installRecorder();
    fs::remove(notes);  // the file of the flavor before
    launch(*flavor);
    ASSERT_TRUE(showAbout()) << flavor->id;
    spinFor(0.3);
    ASSERT_TRUE(focusWindow(aboutPanel()));
    spinFor(0.2);
    const std::string title = gtk_window_get_title(aboutPanel());

    const auto lines = accessibleTree(title);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "link|" + site + "|"), lines.end())
        << flavor->id << ": " << ::testing::PrintToString(lines);

    std::vector<std::string> walk;
    for (int step = 0; step < 8 && (walk.empty() || walk.back() != "link|" + site); ++step) {
      ASSERT_TRUE(sendKeys({{GDK_KEY_Tab}}));
      spinFor(0.1);
      walk.push_back(accessibleFocus(title));
    }
    ASSERT_EQ(walk.back(), "link|" + site) << flavor->id << ": " << ::testing::PrintToString(walk);
    ASSERT_TRUE(sendKeys({{GDK_KEY_Return}}));
    ASSERT_TRUE(spinUntil([&] { return !linesOf(notes).empty(); }, 15.0)) << flavor->id << ": nothing opened";
    spinFor(0.3);
    EXPECT_EQ(linesOf(notes), std::vector<std::string>{"https://" + site + " clean"}) << flavor->id;
  }
}

// Hiding the app and showing it again brings back what was on screen, and
// only that: the About panel hides with the app, a closed settings window
// stays closed.
TEST_F(SettingsWindowE2e, ShowingTheAppAgainBringsBackOnlyTheWindowsThatWereOnScreen) {
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  ASSERT_TRUE(showAbout());
  auto visible = [](GtkWindow* each) { return gtk_widget_get_visible(GTK_WIDGET(each)) != FALSE; };
  GtkWindow* main = dynamic_cast<GtkPortalWindow&>(*delegate->mainWindow()).gtkWindow();

  platform->application().hide();
  spinFor(0.2);
  EXPECT_FALSE(visible(aboutPanel())) << "the About panel hides with the app";
  EXPECT_FALSE(visible(window.gtkWindow()));
  platform->application().unhide();
  spinFor(0.3);
  EXPECT_TRUE(visible(main));
  EXPECT_TRUE(visible(window.gtkWindow())) << "it was on screen";
  EXPECT_TRUE(visible(aboutPanel())) << "it was on screen";

  window.close();
  gtk_window_close(aboutPanel());
  spinFor(0.2);
  ASSERT_FALSE(visible(window.gtkWindow()));
  for (int round = 0; round < 2; ++round) {
    platform->application().hide();
    spinFor(0.2);
    platform->application().unhide();
    spinFor(0.3);
    EXPECT_TRUE(visible(main)) << round;
    EXPECT_FALSE(visible(window.gtkWindow())) << round << ": the user closed it";
    EXPECT_FALSE(visible(aboutPanel())) << round << ": the user closed it";
  }
  MenuItem bringAll;
  bringAll.action = MenuAction::arrangeInFront;
  bringAll.title = "Bring All to Front";
  platform->gtkApplication().setMainMenu({Menu{"Window", {bringAll}}}, delegate);
  g_action_group_activate_action(G_ACTION_GROUP(application),
                                 platform->gtkApplication().actionNameOf("Window", "Bring All to Front")->c_str(),
                                 nullptr);
  spinFor(0.3);
  EXPECT_FALSE(visible(window.gtkWindow())) << "to the front is not back on screen";
}

// Under a lock cover neither the settings window nor the About panel comes
// back with the app, though both were on screen when it hid; the main window
// (under its cover) does.
TEST_F(SettingsWindowE2e, UnderTheLockTheSettingsWindowAndTheAboutPanelStayOffWhenTheAppIsShownAgain) {
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  ASSERT_TRUE(showAbout());
  auto visible = [](GtkWindow* each) { return gtk_widget_get_visible(GTK_WIDGET(each)) != FALSE; };
  auto& main = dynamic_cast<GtkPortalWindow&>(*delegate->mainWindow());

  platform->application().hide();
  spinFor(0.2);
  auto cover = main.addLockCover(LockCoverLook{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"}, {});
  platform->application().activate();  // as the launcher does
  spinFor(0.5);
  EXPECT_TRUE(visible(main.gtkWindow()));
  EXPECT_FALSE(visible(window.gtkWindow())) << "no settings over a locked app";
  EXPECT_FALSE(visible(aboutPanel())) << "no About panel over a locked app";

  cover->remove();
  platform->application().hide();
  spinFor(0.2);
  platform->application().unhide();
  spinFor(0.3);
  EXPECT_FALSE(visible(window.gtkWindow())) << "it was not on screen at this hide";
}

// What a screen reader reads of every window the app has open: the settings
// window's four tabs, the forget question and the About panel.
TEST_F(SettingsWindowE2e, NoWindowNamesTheMacsThings) {
  const std::vector<std::string> macNames{"Mac", "macOS", "Dock", "Touch ID", "System Settings"};
  bool first = true;
  for (const AppFlavor* flavor : {&AppFlavor::client(), &AppFlavor::admin()}) {
    if (!first) TearDown(), SetUp();
    first = false;
    launch(*flavor);
    GtkSettingsWindow& window = openSettings();
    clickTab(window, "Sign-in & security");
    EXPECT_TRUE(showAbout()) << flavor->id;
    spinFor(0.3);
    const auto lines = accessibleTree("*");
    ASSERT_GT(lines.size(), 20u) << flavor->id;
    for (const auto& line : lines) {
      for (const auto& name : macNames) EXPECT_EQ(line.find(name), std::string::npos) << flavor->id << ": " << line;
    }
    std::vector<std::string> texts;
    for (const auto& row : shownRows(window)) texts.push_back(row);
    const ForgetSignInQuestion asked = forgetSignInQuestion(flavor->deviceGrant);
    texts.insert(texts.end(), {asked.title, asked.message});
    for (const auto& text : texts) {
      for (const auto& name : macNames) EXPECT_EQ(text.find(name), std::string::npos) << flavor->id << ": " << text;
    }
  }
}

// Tab from the window's first control to its last, as a keyboard user goes,
// with the focus read over the accessibility bus; then Escape and Ctrl+W.
TEST_F(SettingsWindowE2e, TheKeyboardReachesEveryNamedControlAndEscapeOrCtrlWCloses) {
  if (auto why = x11Only("the focus needs a seat, which headless weston has none of"); !why.empty())
    GTEST_SKIP() << why;
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window.gtkWindow()); }));
  const std::string title = "Quellmoor Settings";
  std::vector<std::string> walk;
  for (int step = 0; step < 14; ++step) {
    ASSERT_TRUE(sendKeys({{GDK_KEY_Tab}}));
    spinFor(0.1);
    walk.push_back(accessibleFocus(title));
  }
  for (const auto& focus : walk) {
    const auto name = focus.substr(focus.find('|') + 1);
    EXPECT_FALSE(name.empty()) << focus;
    EXPECT_NE(name.rfind("Gtk", 0), 0u) << focus;
    EXPECT_NE(name.rfind("Adw", 0), 0u) << focus;
  }
  EXPECT_NE(std::find(walk.begin(), walk.end(), "button|Close"), walk.end()) << ::testing::PrintToString(walk);
  EXPECT_NE(std::find(walk.begin(), walk.end(), "check box|Open at Login"), walk.end())
      << ::testing::PrintToString(walk);

  for (const KeyStroke closing : {KeyStroke{GDK_KEY_Escape}, KeyStroke{GDK_KEY_w, GDK_CONTROL_MASK}}) {
    GtkSettingsWindow& shown = openSettings();
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(shown.gtkWindow()); }));
    ASSERT_TRUE(sendKeys({closing}));
    EXPECT_TRUE(spinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(shown.gtkWindow())); }))
        << "key " << closing.keyval;
  }
}

constexpr double largeText = 1.5;
constexpr int largeTextDpi = 96 * 1024 * 3 / 2;  // GTK's Xft/DPI: 1024ths of a dot per inch

// The desktop's text at 150%, served as GNOME serves it: on X11 by the
// settings daemon (XSETTINGS Xft/DPI), on Wayland by the settings portal
// (text-scaling-factor); read by the toolkit on its own.
class LargeTextSettingsE2e : public SettingsWindowE2e {
 protected:
  void SetUp() override {
    const bool x11 = x11Only("").empty();
    if (x11) {
      serveXSettings();
    } else {
      servePortal();
    }
    if (IsSkipped() || HasFatalFailure()) return;
    SettingsWindowE2e::SetUp();
    if (IsSkipped()) return;
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_TRUE(spinUntil([&] {
      int dpi = 0;
      g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
      return dpi == largeTextDpi;
    })) << "the toolkit takes the served text scale";
  }
  void TearDown() override {
    SettingsWindowE2e::TearDown();
    if (daemon != nullptr) {
      g_subprocess_force_exit(daemon);
      g_subprocess_wait(daemon, nullptr, nullptr);
      g_object_unref(daemon);
    }
    portal.reset();
  }

  void serveXSettings() {
    const fs::path config = fs::path(QLM_TEST_HOME) / ("xsettingsd-" + std::to_string(getpid()));
    std::ofstream(config) << "Xft/DPI " << largeTextDpi << "\n";
    GError* error = nullptr;
    daemon = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "/usr/bin/xsettingsd", "-c", config.c_str(), nullptr);
    if (daemon == nullptr) {
      g_error_free(error);
      GTEST_SKIP() << "xsettingsd cannot run";
    }
  }

  // GTK on Wayland reads all of the portal's settings as it opens the
  // display (changes come later as signals), so the portal runs first.
  void servePortal() {
    ASSERT_EQ(gdk_display_get_default(), nullptr) << "the display opened before the portal could serve it";
    // GNOME's interface namespace with the text scale.
    portal = std::make_unique<SettingsPortalStandIn>(std::vector<PortalSetting>{
        {"org.gnome.desktop.interface", "text-scaling-factor", g_variant_new_double(largeText)}});
    ASSERT_TRUE(portal->running()) << "the settings portal's name is taken on this bus";
  }

  GSubprocess* daemon = nullptr;
  std::unique_ptr<SettingsPortalStandIn> portal;
};

// Every control of every tab lies inside the window or can be scrolled to.
TEST_F(LargeTextSettingsE2e, TheWindowGrowsWithItsTextAndScrollsToEveryControl) {
  launch(AppFlavor::admin());
  GtkSettingsWindow& window = openSettings();
  GtkWidget* root = GTK_WIDGET(window.gtkWindow());
  for (const std::string tab : {"General", "Sign-in & security", "Notifications", "About"}) {
    clickTab(window, tab);
    spinFor(0.3);
    const int width = gtk_widget_get_width(root);
    EXPECT_GT(width, 520) << "wider than at 100%";
    std::vector<GtkWidget*> controls;
    std::function<void(GtkWidget*)> gather = [&](GtkWidget* widget) {
      if (!gtk_widget_get_visible(widget)) return;
      if (GTK_IS_SWITCH(widget) || GTK_IS_BUTTON(widget)) controls.push_back(widget);
      for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        gather(child);
      }
    };
    GtkWidget* stack = findWidget(root, [](GtkWidget* w) { return ADW_IS_VIEW_STACK(w); });
    gather(adw_view_stack_get_visible_child(ADW_VIEW_STACK(stack)));
    ASSERT_FALSE(controls.empty()) << tab;
    for (GtkWidget* control : controls) {
      graphene_rect_t bounds;
      ASSERT_TRUE(gtk_widget_compute_bounds(control, root, &bounds)) << tab;
      EXPECT_GE(bounds.origin.x, 0) << tab;
      EXPECT_LE(bounds.origin.x + bounds.size.width, static_cast<float>(width)) << tab << ": cut off on the right";
      // Below the window's bottom is fine only where a scroller reaches it.
      GtkWidget* scroller = gtk_widget_get_ancestor(control, GTK_TYPE_SCROLLED_WINDOW);
      ASSERT_NE(scroller, nullptr) << tab;
      GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
      graphene_rect_t inContent;
      ASSERT_TRUE(
          gtk_widget_compute_bounds(control, gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller)), &inContent));
      EXPECT_LE(inContent.origin.y + inContent.size.height, gtk_adjustment_get_upper(vertical) + 0.5) << tab;
    }
    saveScreenshot(root,
                   "settings-admin-" + std::string(toRawValue(delegate->openSettingsModel()->tab.value())) + "-150");
  }
}

// The lock-after list chosen by keyboard alone: open it, move down, choose.
TEST_F(SettingsWindowE2e, AChoiceMadeByKeyboardInAListIsTheOneKept) {
  if (auto why = x11Only("the focus needs a seat, which headless weston has none of"); !why.empty())
    GTEST_SKIP() << why;
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  clickTab(window, "Sign-in & security");
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window.gtkWindow()); }));
  GtkWidget* row = rowTitled(window, lockAfterTitle());
  ASSERT_NE(row, nullptr);
  gtk_widget_grab_focus(row);
  spinFor(0.1);
  ASSERT_TRUE(sendKeys({{GDK_KEY_space}}));  // opens the list on the chosen "5 minutes"
  spinFor(0.3);
  EXPECT_EQ(accessibleFocus("Quellmoor Settings"), "list item|5 minutes") << "each choice named by its title";
  ASSERT_TRUE(sendKeys({{GDK_KEY_Down}, {GDK_KEY_Return}}));
  spinFor(0.3);
  window.redrawNow();
  EXPECT_EQ(storedValue("qlm.lockAfterMinutes"), "15") << "the choice after 5 minutes";
  const auto rows = shownRows(window);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "choice " + lockAfterTitle() + " = 15 minutes"), rows.end())
      << ::testing::PrintToString(rows);
  EXPECT_EQ(accessibleFocus("Quellmoor Settings"), "combo box|" + lockAfterTitle()) << "the focus back on the row";
}

// The lock-after list as it opens: the check mark on the chosen item only,
// and it moves with the choice.
TEST_F(SettingsWindowE2e, AListMarksOnlyTheChosenItem) {
  launch(AppFlavor::client());
  GtkSettingsWindow& window = openSettings();
  clickTab(window, "Sign-in & security");
  GtkWidget* row = rowTitled(window, lockAfterTitle());
  ASSERT_NE(row, nullptr);
  // The titles of the open list's items whose mark shows.
  auto marked = [&] {
    std::vector<std::string> titles;
    GtkWidget* popover = findWidget(row, [](GtkWidget* w) { return GTK_IS_POPOVER(w); });
    GtkWidget* list = popover ? findWidget(popover, [](GtkWidget* w) { return GTK_IS_LIST_VIEW(w); }) : nullptr;
    for (GtkWidget* item = list ? gtk_widget_get_first_child(list) : nullptr; item;
         item = gtk_widget_get_next_sibling(item)) {
      GtkWidget* mark = findWidget(item, [](GtkWidget* w) { return GTK_IS_IMAGE(w); });
      GtkWidget* title = findWidget(item, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
      if (mark && title && gtk_widget_get_opacity(mark) > 0.5) titles.push_back(widgetText(title));
    }
    return titles;
  };
  for (const auto& [index, title] : {std::pair<guint, std::string>{1, "5 minutes"}, {2, "15 minutes"}}) {
    adw_combo_row_set_selected(ADW_COMBO_ROW(row), index);
    spinFor(0.1);
    gtk_widget_activate(row);  // opens the list, as a click does
    EXPECT_TRUE(spinUntil([&] { return !marked().empty(); })) << title << ": no list open, or no item marked";
    EXPECT_EQ(marked(), std::vector<std::string>{title});
    GtkWidget* popover = findWidget(row, [](GtkWidget* w) { return GTK_IS_POPOVER(w); });
    if (popover) gtk_popover_popdown(GTK_POPOVER(popover));
    spinFor(0.2);
  }
}

}  // namespace
}  // namespace qlm::gtk::test
