// The uninstaller as installed: the polkit action names the very helper the
// installed program starts through pkexec, and that helper is installed there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "uninstaller/linux/helper_program.hpp"

namespace qlm {
namespace {

// Runs `argv` with `environment` added; its standard output, none when it failed.
std::optional<std::string> run(std::vector<std::string> argv, const std::vector<std::string>& environment = {}) {
  // g_spawn_sync takes a null-terminated array of mutable strings. The pointers lead into `argv`,
  // which is passed by value and outlives the call.
  std::vector<gchar*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  gchar** env = g_get_environ();
  for (const auto& entry : environment) {
    // Cut at the first '=', so a value may contain another one.
    auto equals = entry.find('=');
    env = g_environ_setenv(env, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), TRUE);
  }
  gchar* out = nullptr;
  gint status = 0;
  // Without G_SPAWN_SEARCH_PATH the first argument must be a path to the program, as PATH is not
  // searched.
  gboolean started = g_spawn_sync(nullptr, args.data(), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                                  nullptr, &status, nullptr);
  g_strfreev(env);
  std::optional<std::string> result;
  // A program that starts but exits non-zero or dies by a signal gives no result either; success
  // without output gives an empty string.
  if (started && g_spawn_check_wait_status(status, nullptr)) result = out != nullptr ? out : "";
  g_free(out);
  return result;
}

// DESTDIR puts the files under a scratch folder while the paths written inside them keep the real
// prefix. Files are therefore looked up with destdir in front, but the policy's path is compared
// without it.
TEST(InstalledUninstaller, PolkitActionNamesTheHelperTheProgramStarts) {
  char pattern[] = "/tmp/qlm-install-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string destdir = pattern;
  ASSERT_TRUE(
      run({QLMU_CMAKE, "--install", QLMU_TOP_BINARY_DIR, "--component", "uninstaller"}, {"DESTDIR=" + destdir}));
  const std::string policy = destdir + QLMU_PREFIX "/share/polkit-1/actions/org.quellmoor.uninstaller.policy";
  ASSERT_TRUE(std::filesystem::exists(policy));
  // XPath's string() is empty when no such annotation exists, so that case shows in the comparison
  // below.
  auto execPath = run({"/usr/bin/xmllint", "--nonet", "--xpath",
                       "string(//action[@id='org.quellmoor.uninstaller.move-to-trash']"
                       "/annotate[@key='org.freedesktop.policykit.exec.path'])",
                       policy});
  ASSERT_TRUE(execPath) << "the policy file parses";
  if (!execPath->empty() && execPath->back() == '\n') execPath->pop_back();  // xmllint ends its answer with one
  EXPECT_EQ(*execPath, installedHelperPath());
  EXPECT_EQ(helperProgram(installedProgramFolder()), installedHelperPath()) << "what the installed program starts";
  EXPECT_EQ(::access((destdir + installedHelperPath()).c_str(), X_OK), 0) << "installed where the action says";
  EXPECT_EQ(::access((destdir + installedProgramFolder() + "/quellmoor-uninstaller").c_str(), X_OK), 0);
  EXPECT_TRUE(std::filesystem::exists(destdir + QLMU_PREFIX "/share/quellmoor-uninstaller/PracticeApps.plist"));
  std::filesystem::remove_all(destdir);
}

}  // namespace
}  // namespace qlm
