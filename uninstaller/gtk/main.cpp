// Quellmoor Uninstaller: finds the practice's apps and moves the chosen
// copies to the Trash.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "uninstaller/gtk/glib_queues.hpp"
#include "uninstaller/gtk/uninstaller_window.hpp"
#include "uninstaller/linux/helper_program.hpp"
#include "uninstaller/linux/linux_discovery.hpp"
#include "uninstaller/linux/linux_removal.hpp"

namespace {

using namespace qlm;

// Takes the folder from the running program's own link, so "/opt/q/bin/tool" gives "/opt/q/bin"
// whatever the working directory is. If the link can't be read, the current folder stands in.
std::string programFolder() {
  char self[PATH_MAX];
  auto length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return ".";
  // readlink() adds no terminating zero, so the length has to be passed.
  std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

bool isFile(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The rules file ships beside the program (build tree) or in its share folder.
std::string rulesPath(const std::string& folder) {
  // Tried in order, so a rules file beside the program wins over the one in the share folder.
  for (const auto& candidate :
       {folder + "/Resources/PracticeApps.plist", folder + "/../share/quellmoor-uninstaller/PracticeApps.plist"}) {
    if (isFile(candidate)) return candidate;
  }
  return {};
}

// Members are destroyed from the last to the first. The queues therefore join their thread before
// the discovery and removal objects, which background work uses by reference, are destroyed.
struct Program {
  std::string home;
  std::optional<DiscoveryRules> rules;
  std::unique_ptr<LinuxDiscovery> discovery;
  std::unique_ptr<LinuxRemoval> removal;
  std::unique_ptr<GlibQueues> queues;
  std::unique_ptr<UninstallerWindow> window;
  std::unique_ptr<UninstallerController> controller;
};

// GApplication emits this once, before the first activation, so the menu and shortcut exist when
// the window is made. An action in the application's own map is addressed with the "app." prefix,
// so "quit" becomes "app.quit".
void onStartup(GApplication* application, gpointer) {
  g_autoptr(GSimpleAction) quit = g_simple_action_new("quit", nullptr);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
  const char* accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(application), "app.quit", accels);
  g_autoptr(GMenu) bar = g_menu_new();
  g_autoptr(GMenu) appMenu = g_menu_new();
  g_menu_append(appMenu, "Quit Quellmoor Uninstaller", "app.quit");
  g_menu_append_submenu(bar, "Quellmoor Uninstaller", G_MENU_MODEL(appMenu));
  gtk_application_set_menubar(GTK_APPLICATION(application), G_MENU_MODEL(bar));
}

void onActivate(GApplication* application, gpointer data) {
  auto& program = *static_cast<Program*>(data);
  // Starting the program again while it runs activates this same instance, which then only raises
  // its window and keeps the search or run in progress.
  if (program.window) {
    program.window->present();
    return;
  }
  program.window = std::make_unique<UninstallerWindow>(GTK_APPLICATION(application));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(program.window->window()), TRUE);
  program.controller = std::make_unique<UninstallerController>(
      *program.window, ControllerSystems{*program.discovery, *program.removal, *program.queues}, program.home,
      program.rules);
  // The window has to know the controller before it is shown, so that no click is lost, and
  // launched() comes last because it starts the search.
  program.window->connect(*program.controller, [application] { g_application_quit(application); });
  program.window->present();
  program.controller->launched();
}

}  // namespace

int main(int argc, char** argv) {
  Program program;
  const char* home = std::getenv("HOME");
  // HOME is taken only when it is an absolute path; when it is unset, empty or relative, GLib's
  // answer is used.
  program.home = home != nullptr && home[0] == '/' ? UninstallPolicy::standardizedPath(home) : g_get_home_dir();
  std::string folder = programFolder();
  // Without a rules file, rules stays empty and the program still starts.
  if (auto rules = rulesPath(folder); !rules.empty()) program.rules = DiscoveryRules::load(rules);

  LinuxRemovalSettings settings;
  settings.folders = UserFolders::fromEnvironment(program.home);
  settings.adminCommand = {"/usr/bin/pkexec", helperProgram(folder)};
  settings.rules = program.rules;
  program.discovery = std::make_unique<LinuxDiscovery>(program.home, settings.folders.trash());
  program.removal = std::make_unique<LinuxRemoval>(settings);
  program.queues = std::make_unique<GlibQueues>();

  g_autoptr(GtkApplication) application = gtk_application_new("org.quellmoor.uninstaller", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "startup", G_CALLBACK(onStartup), nullptr);
  g_signal_connect(application, "activate", G_CALLBACK(onActivate), &program);
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  // Quitting ends a run where it stands: never wait for the quit wait or a
  // password prompt still open on the background thread.
  if (program.queues->backgroundBusy()) {
    // _Exit() runs no destructors, so nothing joins the busy thread, but it need not write out
    // buffered output either, hence the flush.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  // Both go before the application reference is released at the end of main, the controller first
  // because it refers to the window. In a process that only passed its activation to a running
  // instance, both are still empty and this does nothing.
  program.controller.reset();
  program.window.reset();
  return status;
}
