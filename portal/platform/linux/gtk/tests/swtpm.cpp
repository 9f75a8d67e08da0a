#include "portal/platform/linux/gtk/tests/swtpm.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace qlm::gtk::test {

namespace {
pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  // The pointers borrow the caller's strings, which outlive the call; the list must end in a null
  // pointer.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}
}  // namespace

Swtpm::Swtpm(bool recordTraffic) : recordTraffic_(recordTraffic) {
  char pattern[] = "/tmp/qlm-swtpm-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  start();
}

bool Swtpm::start() {
  if (folder_.empty() || pid_ > 0) return running();
  const std::string socket = folder_ + "/tpm.sock";
  std::error_code ignored;
  std::filesystem::remove(socket, ignored);
  std::filesystem::remove(socket + ".ctrl", ignored);
  std::vector<std::string> arguments{"swtpm",
                                     "socket",
                                     "--tpm2",
                                     "--tpmstate",
                                     "dir=" + folder_,
                                     "--server",
                                     "type=unixio,path=" + socket,
                                     "--ctrl",
                                     "type=unixio,path=" + socket + ".ctrl",
                                     "--flags",
                                     "not-need-init,startup-clear"};
  // Level 20 dumps each command and response in hex.
  if (recordTraffic_) arguments.insert(arguments.end(), {"--log", "file=" + folder_ + "/traffic.log,level=20"});
  pid_ = spawn(arguments, nullptr);
  if (pid_ <= 0) return false;
  for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (std::filesystem::exists(socket)) tcti_ = "swtpm:path=" + socket;
  return running();
}

void Swtpm::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie stays; the -1 below makes a second stop() do nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

Swtpm::~Swtpm() {
  stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::vector<unsigned char> Swtpm::traffic() const {
  std::vector<unsigned char> bytes;
  std::ifstream log(folder_ + "/traffic.log");
  for (std::string line; std::getline(log, line);) {
    // Dump lines hold only hex pairs after a space; everything else is a heading.
    if (line.empty() || line[0] != ' ' || line.find_first_not_of(" 0123456789ABCDEF") != std::string::npos) continue;
    std::istringstream pairs(line);
    for (std::string pair; pairs >> pair;) {
      if (pair.size() == 2) bytes.push_back(static_cast<unsigned char>(std::stoi(pair, nullptr, 16)));
    }
  }
  return bytes;
}

pid_t startProgram(const std::vector<std::string>& arguments) { return spawn(arguments, nullptr); }

std::optional<std::string> runProgram(const std::vector<std::string>& arguments, const std::string& input) {
  int out[2];
  int in[2];
  if (pipe(out) != 0) return std::nullopt;
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // A child still holding this write end would never see the end of its own input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const pid_t pid = spawn(arguments, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds this write end, the read loop below would never reach end of file.
  close(out[1]);
  close(in[0]);
  if (!input.empty() && pid > 0) {
    [[maybe_unused]] auto written = write(in[1], input.data(), input.size());
  }
  close(in[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  if (pid <= 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace qlm::gtk::test
