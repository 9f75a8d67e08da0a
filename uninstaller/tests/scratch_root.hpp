#pragma once
// Tests that need real paths ("/Applications", the home folder) run inside a
// private mount namespace whose root view has fresh tmpfs folders at
// /Applications and /root (the home). Nothing outside the test is touched.
#include <string>
#include <vector>

namespace qlm::test {

// True once the process runs in its scratch root (else tests skip).
bool scratchRootReady();
// Empties /Applications and the home folder between tests.
void clearScratch();
// Writes `bytes` at `path`, creating the folders it needs.
void writeFile(const std::string& path, const std::string& bytes);
void makeFolders(const std::string& path);
bool exists(const std::string& path);
// A bundle at `path` with Contents/Info.plist (XML or binary), MacOS and Resources.
void makeBundle(const std::string& path, const std::string& bundleID, const std::string& version, bool binary = false);
void writeInfoPlist(const std::string& path, const std::string& bundleID, const std::string& version, bool binary);
std::string readText(const std::string& path);

inline const std::string home = "/root";
inline const std::string trash = "/root/.local/share/Trash";

// Installs a GNOME Shell settings schema with "favorite-apps" for this
// process (memory backend); call before anything uses GSettings.
bool installShellSchema();
// Spawns `argv` and waits; its exit status, or -1 when it could not start.
int runProgram(const std::vector<std::string>& argv);

// While alive, the calling thread (and threads and children it starts) has
// no power to override file permissions, as an ordinary user; a child that
// executes a program as root regains it, as pkexec's child would.
class WithoutFileOverride {
 public:
  WithoutFileOverride();
  ~WithoutFileOverride();
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
  unsigned saved_[2] = {0, 0};
};

}  // namespace qlm::test
