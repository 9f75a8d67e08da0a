// Checks a `cmake --install --prefix $QLM_INSTALLED_PREFIX` of this build:
// the bundle the uninstaller looks for and the desktop file that starts it.
#include "portal/bridge/dock_place_argument.hpp"
#include "portal/bridge/dock_places.hpp"
#include "portal/build_config.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An unset variable gives an empty path, and the helpers below would then name relative paths such
// as "Applications/...". SetUp tests for that empty path and skips.
fs::path prefix() {
  const char* value = std::getenv("QLM_INSTALLED_PREFIX");
  return value != nullptr ? fs::path(value) : fs::path();
}
fs::path bundle() { return prefix() / "Applications" / (std::string(QLM_BUNDLE_NAME) + ".app"); }
fs::path contents() { return bundle() / "Contents"; }
fs::path program() { return contents() / "MacOS" / QLM_PROGRAM_NAME; }
fs::path desktopFile() { return prefix() / "share" / "applications" / (std::string(QLM_BUNDLE_ID) + ".desktop"); }

// A file that can't be opened reads as an empty string rather than an error, so a caller notices
// it only through a failed parse or a missing text.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lets a unique_ptr own the root of a parsed plist. Nodes fetched from a dictionary belong to that
// root and must not be freed on their own.
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Gives nullopt for a missing key or a value that isn't a string, which keeps both apart from a
// string that is present but empty.
std::optional<std::string> plistString(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  // libplist hands out an allocated copy here, so it is copied into the std::string and then
  // freed.
  plist_get_string_val(node, &value);
  std::string text = value != nullptr ? value : "";
  std::free(value);
  return text;
}

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Gives null when the file is missing or doesn't parse as a key file, so callers assert on the
// result before they use it.
KeyFile loadDesktopFile() {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), desktopFile().c_str(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  return file;
}

// A missing group or key gives nullopt. GLib returns a newly allocated string with its escapes
// already decoded, which is freed once copied.
std::optional<std::string> keyValue(GKeyFile* file, const std::string& group, const char* key) {
  gchar* value = g_key_file_get_string(file, group.c_str(), key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string text = value;
  g_free(value);
  return text;
}

// An Exec line as a launcher splits it ("%%" is a literal "%").
std::optional<std::vector<std::string>> execArguments(const std::string& exec) {
  // Works in two passes: percent signs are undone first, then the line is split by shell quoting.
  // For example, '/a b/x' 100%% becomes the two arguments "/a b/x" and "100%".
  std::string line;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%') {
      // A field code such as %U, or a lone percent sign at the end, gives nullopt, so an Exec line
      // that holds one can't match an expected argument list.
      if (i + 1 >= exec.size() || exec[i + 1] != '%') return std::nullopt;
      ++i;
    }
    line += exec[i];
  }
  gint count = 0;
  gchar** argv = nullptr;
  // GLib reports an error for an empty line as well, so an absent Exec key, passed in as "", also
  // ends as nullopt.
  if (!g_shell_parse_argv(line.c_str(), &count, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> arguments(argv, argv + count);
  g_strfreev(argv);
  return arguments;
}

class InstalledLayout : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the tests can rely on a prefix
  // that isn't empty.
  void SetUp() override {
    if (prefix().empty()) GTEST_SKIP() << "QLM_INSTALLED_PREFIX is not set: run through CTest";
  }
};

}  // namespace

TEST_F(InstalledLayout, InfoPlistNamesTheBundle) {
  const std::string xml = readText(contents() / "Info.plist");
  plist_t root = nullptr;
  // The result isn't looked at: root stays null when the parse fails, and the assertion below
  // catches that. The owner takes root before the assertions because a failed one returns early.
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  Plist info(root);
  ASSERT_NE(root, nullptr) << "Info.plist does not parse";
  ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
  struct Row {
    const char* key;
    std::string value;
  };
  const Row rows[] = {
      {"CFBundleIdentifier", QLM_BUNDLE_ID}, {"CFBundleShortVersionString", "2.0.5"},
      {"CFBundleName", QLM_BUNDLE_NAME},     {"CFBundleExecutable", QLM_PROGRAM_NAME},
      {"CFBundlePackageType", "APPL"},       {"NSHumanReadableCopyright", std::string(qlm::build::copyright)},
  };
  // plistString returns an optional, so a missing key compares unequal to the expected text
  // instead of passing as empty.
  for (const auto& row : rows) EXPECT_EQ(plistString(root, row.key), row.value) << row.key;
  // Ties the bundle macros to the compiled-in flavour: "client" must go with the portal id, and
  // another flavour with the admin id.
  const bool clientBuild = qlm::buildFlavor().id == "client";
  EXPECT_EQ(std::string(QLM_BUNDLE_ID), clientBuild ? "org.quellmoor.portal" : "org.quellmoor.admin");
  EXPECT_EQ(std::string(QLM_BUNDLE_NAME), qlm::buildFlavor().name);
}

TEST_F(InstalledLayout, ProgramExtensionAndResourcesAreInTheBundle) {
  EXPECT_TRUE(fs::is_regular_file(program())) << program();
  EXPECT_EQ(::access(program().c_str(), X_OK), 0) << "the program is not executable";
  struct Row {
    fs::path path;
    const char* why;
  };
  const Row rows[] = {
      {contents() / "Resources" / "offline.html", "the offline page"},
      {contents() / "Resources" / "AppIcon.svg", "the icon"},
      {contents() / "Frameworks" / "web-extensions" / QLM_WEB_EXTENSION_NAME, "the web-process extension"},
      {contents() / "Resources" / "pam.d" / QLM_PAM_SERVICE_NAME, "the PAM service, for an administrator"},
      {contents() / "MacOS" / "quellmoor-unlock-check", "the unlock check helper, where the program looks for it"},
      {prefix() / "share" / "metainfo" / (std::string(QLM_BUNDLE_ID) + ".metainfo.xml"), "the metainfo"},
      {prefix() / "share" / "man" / "man1" / (std::string(QLM_PROGRAM_NAME) + ".1"), "the manual page"},
  };
  for (const auto& row : rows) EXPECT_TRUE(fs::is_regular_file(row.path)) << row.why << ": " << row.path;
  // WebKit loads every module of the folder: ours must be alone there.
  const auto extensions = contents() / "Frameworks" / "web-extensions";
  EXPECT_EQ(std::distance(fs::directory_iterator(extensions), fs::directory_iterator()), 1);
  const std::string page = readText(contents() / "Resources" / "offline.html");
  EXPECT_NE(page.find("href=\"" + std::string(QLM_SITE_ORIGIN) + "/\""), std::string::npos)
      << "Try again goes to the build's own site";
  EXPECT_EQ(page.find("<script"), std::string::npos) << "the offline page runs no script";
  EXPECT_FALSE(fs::exists(prefix() / "etc")) << "a scratch prefix gets no PAM service";
}

TEST_F(InstalledLayout, DesktopFileIsValid) {
  ASSERT_TRUE(fs::is_regular_file(desktopFile())) << desktopFile();
  // The error stream is merged into the pipe so that the validator's messages land in output
  // whichever stream they use.
  const std::string command = std::string("'") + QLM_DESKTOP_FILE_VALIDATE + "' '" + desktopFile().string() + "' 2>&1";
  // The scratch path has no single quote, so this quoting holds.
  ASSERT_EQ(desktopFile().string().find('\''), std::string::npos);
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // The pipe is read to its end before closing, so the validator can finish writing. pclose gives
  // a wait status, so the exit code counts only after WIFEXITED holds.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // The validator can exit with 0 and still print warnings or hints, so the output has to be empty
  // too.
  EXPECT_EQ(output, "") << "desktop-file-validate has remarks";
}

TEST_F(InstalledLayout, TheSessionBusStartsTheBundlesProgramByItsBundleId) {
  KeyFile desktop = loadDesktopFile();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(keyValue(desktop.get(), G_KEY_FILE_DESKTOP_GROUP, "DBusActivatable"), std::optional<std::string>("true"));
  const auto service = prefix() / "share" / "dbus-1" / "services" / (std::string(QLM_BUNDLE_ID) + ".service");
  KeyFile file(g_key_file_new());
  ASSERT_TRUE(g_key_file_load_from_file(file.get(), service.c_str(), G_KEY_FILE_NONE, nullptr)) << service;
  EXPECT_EQ(keyValue(file.get(), "D-BUS Service", "Name"), std::optional<std::string>(QLM_BUNDLE_ID));
  gchar** argv = nullptr;
  // A missing Exec key becomes "", which fails to parse and ends the test here, before argv is
  // read.
  ASSERT_TRUE(
      g_shell_parse_argv(keyValue(file.get(), "D-BUS Service", "Exec").value_or("").c_str(), nullptr, &argv, nullptr));
  // No count was asked for, so the length comes from walking to the null that ends argv.
  std::vector<std::string> arguments(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  EXPECT_EQ(arguments, (std::vector<std::string>{program().string(), "--gapplication-service"}));
}

TEST_F(InstalledLayout, DesktopFileStartsTheBundlesProgramWithOneActionPerDockPlace) {
  KeyFile file = loadDesktopFile();
  ASSERT_NE(file, nullptr);
  const std::string entry = G_KEY_FILE_DESKTOP_GROUP;
  EXPECT_EQ(keyValue(file.get(), entry, "Name"), qlm::buildFlavor().name);
  EXPECT_EQ(execArguments(keyValue(file.get(), entry, "Exec").value_or("")),
            (std::vector<std::string>{program().string()}));
  EXPECT_EQ(keyValue(file.get(), entry, "TryExec"), program().string());
  const auto icon = keyValue(file.get(), entry, "Icon");
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(*icon, QLM_BUNDLE_ID) << "the icon theme's name, not a path";
  const auto themed =
      prefix() / "share" / "icons" / "hicolor" / "scalable" / "apps" / (std::string(QLM_BUNDLE_ID) + ".svg");
  EXPECT_TRUE(fs::is_regular_file(themed)) << themed;
  EXPECT_EQ(readText(themed), readText(contents() / "Resources" / "AppIcon.svg")) << "the flavor's own icon";
  const auto keywords = keyValue(file.get(), entry, "Keywords");
  EXPECT_TRUE(keywords.has_value() && !keywords->empty()) << "the app grid's search finds it by Keywords=";

  gsize count = 0;
  gchar** actions = g_key_file_get_string_list(file.get(), entry.c_str(), "Actions", &count, nullptr);
  std::vector<std::string> listed(actions, actions + count);
  g_strfreev(actions);
  const auto places = qlm::dockPlaces(qlm::buildFlavor());
  ASSERT_EQ(listed.size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto& place = places[i];
    EXPECT_EQ(listed[i], place.target) << "in the Dock menu's order";
    const std::string group = "Desktop Action " + std::string(place.target);
    EXPECT_EQ(keyValue(file.get(), group, "Name"), std::string(place.title)) << group;
    const auto arguments = execArguments(keyValue(file.get(), group, "Exec").value_or(""));
    ASSERT_TRUE(arguments.has_value()) << group;
    EXPECT_EQ(*arguments, (std::vector<std::string>{program().string(), qlm::dockPlaceArgument(place)})) << group;
    // What the running instance will read back from that command line.
    const std::vector<std::string> passed(arguments->begin() + 1, arguments->end());
    EXPECT_EQ(qlm::dockPlaceRequest(qlm::buildFlavor(), passed).place, place) << group;
  }
  gsize groups = 0;
  gchar** names = g_key_file_get_groups(file.get(), &groups);
  g_strfreev(names);
  EXPECT_EQ(groups, places.size() + 1) << "no action group beyond the places";
}
