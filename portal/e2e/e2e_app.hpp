#pragma once
// One run of the real app program: a fresh set of XDG folders (its settings,
// a recorder registered as the desktop's handler of web and mail addresses),
// its log, and second launches that hand a command line to it.
#include "portal/core/plist_value.hpp"
#include "portal/e2e/e2e_process.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace qlm::e2e {

class AppRun {
 public:
  // Folders under `folder` (emptied first); `preferences` goes into the
  // app's preferences file before it starts.
  AppRun(std::filesystem::path folder, PlistStore preferences = {});
  ~AppRun() { stop(); }
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  bool start(const std::map<std::string, std::string>& extraEnvironment = {});
  // Lets the app's unlock take `password` for this user, through pam_wrapper's
  // pam_matrix; a start with unlockEnvironment() uses it.
  void acceptPassword(const std::string& password) const;
  // pam_wrapper for the unlock. The engine's helper processes inherit its
  // preload and cannot take it inside the engine's sandbox, so the sandbox
  // goes too (such a run shows only the local demo portal).
  std::map<std::string, std::string> unlockEnvironment() const;
  // Another build of the program for the next start (the tests' own, see CMakeLists.txt).
  void useProgram(std::string program) { program_ = std::move(program); }
  // Replaces the preferences file before the next start.
  void setPreferences(const PlistStore& preferences) const;
  void stop() { app_.stop(); }
  pid_t pid() const { return app_.pid(); }
  bool running() { return app_.running(); }

  // Starts the program again with `arguments`; it hands them to this run and
  // ends. Its exit status, or none when it did not end in time.
  std::optional<int> launchAgain(const std::vector<std::string>& arguments);

  std::string log() const { return readFile(folder_ / "app.log"); }
  std::vector<std::string> logLines() const;
  std::size_t logCount(const std::string& line) const;
  bool logHas(const std::string& line) const { return logCount(line) > 0; }
  // What the recorder (the desktop's handler of web and mail addresses) was given.
  std::vector<std::string> opened() const;
  // The rendering variables the recorder started with, one line per start:
  // "GSK_RENDERER=<value> GDK_DISABLE=<value>".
  std::vector<std::string> handlerRendering() const;
  // The GL drivers (Mesa's libraries) mapped in the program's own process, by file name.
  std::set<std::string> glDriversMapped() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::vector<std::string> environment() const;
  std::filesystem::path folder_;
  std::map<std::string, std::string> extra_;
  std::string program_ = QLM_E2E_APP;
  Process app_;
};

// The flavor's bundle id, as the program names its instance and files.
std::string bundleId();

}  // namespace qlm::e2e
