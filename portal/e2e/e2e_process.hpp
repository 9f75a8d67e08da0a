#pragma once
// Child processes of the end-to-end suite, started with posix_spawn (no
// shell) and an explicit environment, and stopped again by their id.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qlm::e2e {

// The test's own environment with `changes` applied; an empty value removes a name.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes);

class Process {
 public:
  Process() = default;
  ~Process() { stop(); }
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Standard output goes to `stdoutFd` (or /dev/null when -1), standard error
  // to `stderrFd` (or the test's own when -1).
  static std::optional<Process> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                      int stdoutFd = -1, int stderrFd = -1);

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the process to end by itself; its exit status, or none on timeout.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL if it is still there after `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace qlm::e2e
