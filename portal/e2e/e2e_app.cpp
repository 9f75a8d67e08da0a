#include "portal/e2e/e2e_app.hpp"

#include "portal/build_config.hpp"
#include "portal/platform/linux/files/preferences_file.hpp"
#include "portal/platform/linux/keys/pam_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace qlm::e2e {

namespace fs = std::filesystem;

// Every flavor other than admin gets the portal id; setPreferences uses the result as a folder
// name.
std::string bundleId() { return buildFlavor().id == "admin" ? "org.quellmoor.admin" : "org.quellmoor.portal"; }

AppRun::AppRun(fs::path folder, PlistStore preferences) : folder_(std::move(folder)) {
  std::error_code error;
  fs::remove_all(folder_, error);
  fs::create_directories(folder_ / "config", error);
  fs::create_directories(folder_ / "data" / "applications", error);
  if (!preferences.empty()) setPreferences(preferences);
  // The recorder stands in for the browser and the mail app.
  const fs::path recorder = folder_ / "recorder";
  writeFile(recorder,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (folder_ / "opened.txt").string() +
                "'\nprintf 'GSK_RENDERER=%s GDK_DISABLE=%s\\n' \"${GSK_RENDERER-}\" \"${GDK_DISABLE-}\" >> '" +
                (folder_ / "rendering.txt").string() + "'\n");
  fs::permissions(recorder, fs::perms::owner_all, error);
  writeFile(folder_ / "data" / "applications" / "qlm-e2e-recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Address recorder\nNoDisplay=true\nExec=" + recorder.string() +
                " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n");
  writeFile(folder_ / "config" / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/https=qlm-e2e-recorder.desktop\n"
            "x-scheme-handler/http=qlm-e2e-recorder.desktop\nx-scheme-handler/mailto=qlm-e2e-recorder.desktop\n");
}

void AppRun::setPreferences(const PlistStore& preferences) const {
  linux_backend::PreferencesFile(folder_ / "config" / bundleId() / "preferences.plist").write(preferences);
}

std::vector<std::string> AppRun::environment() const {
  std::map<std::string, std::string> changes{{"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                             {"XDG_DATA_HOME", (folder_ / "data").string()}};
  // Applied last, so a caller's value wins even over the two XDG folders.
  for (const auto& [name, value] : extra_) changes[name] = value;
  return environmentWith(changes);
}

// The extra variables replace those of the previous start; a restart without arguments runs
// without them.
bool AppRun::start(const std::map<std::string, std::string>& extraEnvironment) {
  extra_ = extraEnvironment;
  // A restart of the same run adds to the log.
  const int log = open((folder_ / "app.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return false;
  auto process = Process::spawn({program_}, environment(), log, log);
  close(log);
  if (!process) return false;
  app_ = std::move(*process);
  return true;
}

void AppRun::acceptPassword(const std::string& password) const {
  writeFile(folder_ / "pam" / QLM_PAM_SERVICE,
            std::string("auth required ") + QLM_E2E_PAM_MATRIX + "\naccount required " + QLM_E2E_PAM_MATRIX + "\n");
  writeFile(folder_ / "passdb", gtk::currentUserName() + ":" + password + ":" + QLM_PAM_SERVICE + "\n");
}

std::map<std::string, std::string> AppRun::unlockEnvironment() const {
  return {{"LD_PRELOAD", QLM_E2E_PAM_WRAPPER},
          {"PAM_WRAPPER", "1"},
          {"PAM_WRAPPER_SERVICE_DIR", (folder_ / "pam").string()},
          {"PAM_MATRIX_PASSWD", (folder_ / "passdb").string()},
          {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};
}

std::optional<int> AppRun::launchAgain(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A separate file keeps the second launch's lines out of logCount and logHas.
  const int log = open((folder_ / "second-launch.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The second launch needs no pam_wrapper: it only hands its command line on.
  std::map<std::string, std::string> changes{{"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                             {"XDG_DATA_HOME", (folder_ / "data").string()}};
  auto process = Process::spawn(argv, environmentWith(changes), log, log);
  if (log >= 0) close(log);
  if (!process) return std::nullopt;
  return process->wait(std::chrono::seconds(20));
}

std::vector<std::string> AppRun::logLines() const {
  std::vector<std::string> lines;
  std::istringstream in(log());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines: "ready" does not count "ready now".
std::size_t AppRun::logCount(const std::string& line) const {
  std::size_t count = 0;
  for (const auto& each : logLines()) count += each == line ? 1 : 0;
  return count;
}

namespace {
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
}  // namespace

std::vector<std::string> AppRun::opened() const { return linesOf(folder_ / "opened.txt"); }

std::vector<std::string> AppRun::handlerRendering() const { return linesOf(folder_ / "rendering.txt"); }

std::set<std::string> AppRun::glDriversMapped() const {
  std::set<std::string> drivers;
  for (const auto& line : linesOf("/proc/" + std::to_string(pid()) + "/maps")) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    for (const char* driver : {"libGLX_mesa", "libEGL_mesa", "libgallium", "swrast_dri", "libLLVM"}) {
      if (name.starts_with(driver)) drivers.insert(name);
    }
  }
  return drivers;
}

}  // namespace qlm::e2e
