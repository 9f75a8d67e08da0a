#pragma once
// A throw-away software TPM for one test: its own state folder and socket,
// ended (by its own process id) when the object goes.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qlm::gtk::test {

class Swtpm {
 public:
  // `recordTraffic`: swtpm writes every command and response it sees to a log.
  explicit Swtpm(bool recordTraffic = false);
  ~Swtpm();
  Swtpm(const Swtpm&) = delete;
  Swtpm& operator=(const Swtpm&) = delete;

  bool running() const { return pid_ > 0 && !tcti_.empty(); }
  // The TCTI configuration that reaches it.
  const std::string& tcti() const { return tcti_; }
  // Ends the TPM now, as a TPM that goes away mid-run.
  void stop();
  // Starts it again on the same state (the same seeds, so the same keys) and socket.
  bool start();
  // Every byte that crossed the TPM's socket so far, in order (with traffic recorded).
  std::vector<unsigned char> traffic() const;

 private:
  std::string folder_;
  std::string tcti_;
  bool recordTraffic_ = false;
  pid_t pid_ = -1;
};

// Starts a program (no shell) in the background: its process id, or -1.
pid_t startProgram(const std::vector<std::string>& arguments);
// Runs a program (no shell) and gives its standard output; nothing when it fails.
std::optional<std::string> runProgram(const std::vector<std::string>& arguments, const std::string& input = {});

}  // namespace qlm::gtk::test
