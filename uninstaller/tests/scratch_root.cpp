/*
 * Gives the tests a throwaway root file system, along with helpers that fill, read and clear it.
 * When started as root, main re-executes the binary through unshare with a marker variable set;
 * that second run builds the scratch root, enters it and records the outcome in ready. If the
 * re-execution is not possible, the tests run in the ordinary root and ready stays false. Helpers
 * with fixed paths, such as clearScratch and installShellSchema, therefore depend on
 * scratchRootReady being true.
 */
#include "tests/scratch_root.hpp"

#include <dirent.h>
#include <sched.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

namespace qlm::test {
namespace {

bool ready = false;
constexpr const char* marker = "QLM_SCRATCH_ROOT";

// The mkdir result is ignored because the folder may already exist; a folder that is really
// missing makes the mount fail instead.
bool mountTmpfs(const std::string& path) {
  ::mkdir(path.c_str(), 0755);
  return ::mount("tmpfs", path.c_str(), "tmpfs", 0, "mode=0755,size=256m") == 0;
}

// Builds a new root from binds of the real one, with tmpfs at /Applications
// and /root, and enters it. Runs only inside the private namespace.
bool enterScratchRoot() {
  std::string top = ::access("/mnt", F_OK) == 0 ? "/mnt" : "";
  if (top.empty()) {
    char pattern[] = "/tmp/qlm-scratch-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return false;
    top = pattern;
  }
  if (!mountTmpfs(top)) return false;
  std::string topName = top.substr(1);
  // These two stay empty tmpfs mounts. The loop below skips their names, so the real folders are
  // never bound over them.
  bool ok = mountTmpfs(top + "/Applications") && mountTmpfs(top + "/root");
  DIR* dir = ::opendir("/");
  if (dir == nullptr) return false;
  while (auto* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "Applications" || name == "root") continue;
    std::string source = "/" + name, target = top + "/" + name;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) continue;
    // The mount point gets an empty folder instead of a bind, which would pull the new root into
    // itself. With top "/mnt", topName is "mnt" and matches that entry.
    if (name == topName || source == top) {
      ::mkdir(target.c_str(), 0755);
    } else if (S_ISLNK(info.st_mode)) {
      char link[PATH_MAX];
      // readlink adds no terminating zero, so the string is built from the returned length.
      auto length = ::readlink(source.c_str(), link, sizeof link - 1);
      if (length > 0)
        ok = ok && ::symlink(std::string(link, static_cast<std::size_t>(length)).c_str(), target.c_str()) == 0;
    } else if (S_ISDIR(info.st_mode)) {
      ::mkdir(target.c_str(), 0755);
      // MS_REC carries nested mounts along, such as anything mounted below /dev. Plain files
      // directly under / match no branch and are left out.
      ok = ok && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
  }
  ::closedir(dir);
  // chroot does not move the working directory, so without chdir relative paths would still
  // resolve outside the new root.
  if (!ok || ::chroot(top.c_str()) != 0 || ::chdir("/") != 0) return false;
  ::setenv("HOME", home.c_str(), 1);
  // With these unset, XDG lookups fall back to folders under HOME.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  return true;
}

}  // namespace

bool scratchRootReady() { return ready; }

// Call only once scratchRootReady() is true; before that, these paths are the machine's own
// folders.
void clearScratch() {
  for (const char* folder : {"/Applications", "/root"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      ::chmod(entry.path().c_str(), 0755);
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

void makeFolders(const std::string& path) { std::filesystem::create_directories(path); }

void writeFile(const std::string& path, const std::string& bytes) {
  makeFolders(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// lstat does not follow links, so a dangling symlink counts as existing.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The dict takes ownership of each value node, so the single plist_free releases them all. An
// empty version leaves its key out.
void writeInfoPlist(const std::string& path, const std::string& bundleID, const std::string& version, bool binary) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(bundleID.c_str()));
  if (!version.empty()) plist_dict_set_item(dict, "CFBundleShortVersionString", plist_new_string(version.c_str()));
  char* bytes = nullptr;
  uint32_t length = 0;
  if (binary) {
    plist_to_bin(dict, &bytes, &length);
  } else {
    plist_to_xml(dict, &bytes, &length);
  }
  writeFile(path, std::string(bytes, length));
  std::free(bytes);
  plist_free(dict);
}

void makeBundle(const std::string& path, const std::string& bundleID, const std::string& version, bool binary) {
  writeInfoPlist(path + "/Contents/Info.plist", bundleID, version, binary);
  makeFolders(path + "/Contents/MacOS");
  makeFolders(path + "/Contents/Resources");
}

// The static initializer runs once and its result is kept, so a failure is not retried by later
// calls.
bool installShellSchema() {
  static bool installed = [] {
    const std::string folder = "/mnt/schemas";
    writeFile(folder + "/org.gnome.shell.gschema.xml", R"(<schemalist>
  <schema id="org.gnome.shell" path="/org/gnome/shell/">
    <key name="favorite-apps" type="as"><default>[]</default></key>
  </schema>
</schemalist>
)");
    if (runProgram({"/usr/bin/glib-compile-schemas", folder}) != 0) return false;
    ::setenv("GSETTINGS_SCHEMA_DIR", folder.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
  }();
  return installed;
}

// argv needs at least one element, and the first must be a path, since posix_spawn does not search
// PATH. Returns the exit status, or -1 if the program could not start or was ended by a signal.
int runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

namespace {

// Bits 1, 2 and 3 give 2 + 4 + 8 = 14. All lie below 32, so only data[0] has to change.
constexpr unsigned overrideCaps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

WithoutFileOverride::WithoutFileOverride() {
  __user_cap_data_struct data[2]{};
  if (!capabilities(data, false)) return;
  saved_[0] = data[0].effective;
  // Only the effective set shrinks. The permitted set keeps the bits, which is what lets the
  // destructor raise them again.
  data[0].effective &= ~overrideCaps;
  active_ = capabilities(data, true);
}

WithoutFileOverride::~WithoutFileOverride() {
  if (!active_) return;
  __user_cap_data_struct data[2]{};
  if (!capabilities(data, false)) return;
  data[0].effective = saved_[0];
  capabilities(data, true);
}

}  // namespace qlm::test

// Re-runs the test binary under a private mount namespace first.
int main(int argc, char** argv) {
  // The marker survives the exec and stops the second run from re-executing itself again.
  if (std::getenv(qlm::test::marker) == nullptr) {
    char self[PATH_MAX];
    auto length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (::geteuid() == 0 && length > 0) {
      self[length] = '\0';
      ::setenv(qlm::test::marker, "1", 1);
      // Private propagation keeps the scratch mounts from spreading to the parent namespace.
      std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--mount"),
                              const_cast<char*>("--propagation"), const_cast<char*>("private"), self};
      for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      ::execv("/usr/bin/unshare", args.data());
      ::unsetenv(qlm::test::marker);
    }
  } else {
    qlm::test::ready = qlm::test::enterScratchRoot();
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
