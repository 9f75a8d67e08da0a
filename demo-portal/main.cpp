// qlm-demo-portal: serves the demo practice site on the loopback interface.
//   qlm-demo-portal [--port N] [--bind ADDRESS] [--certificate-folder DIR] [--report-loads] [--e2e QUERY]
//                   [--exit-with-parent]
// Prints the site's origin on standard output once it accepts connections;
// stops on SIGINT, SIGTERM or POST /stop.
#include "demo_certificate.hpp"
#include "demo_pages.hpp"
#include "demo_server.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <thread>

namespace {

struct Arguments {
  int port = 8443;
  std::string bind = "127.0.0.1";
  std::optional<std::filesystem::path> folder;
  bool reportLoads = false;
  bool exitWithParent = false;
  std::optional<std::string> e2eQuery;
  // The video rooms' port: rooms count only on the default HTTPS port. 0: none.
  int roomsPort = 443;
};

std::optional<int> portNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value <= 65535 ? std::optional<int>(value) : std::nullopt;
}

std::optional<Arguments> readArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name == "--report-loads") {
      args.reportLoads = true;
      continue;
    }
    if (name == "--exit-with-parent") {
      args.exitWithParent = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    std::string_view value = argv[++i];
    if (name == "--rooms-port") {
      std::optional<int> port = portNumber(value);
      if (!port) return std::nullopt;
      args.roomsPort = *port;
    } else if (name == "--port") {
      std::optional<int> port = portNumber(value);
      if (!port) return std::nullopt;
      args.port = *port;
    } else if (name == "--bind") {
      args.bind = std::string(value);
    } else if (name == "--e2e") {
      args.e2eQuery = std::string(value);
    } else if (name == "--certificate-folder") {
      args.folder = std::filesystem::path(value);
    } else {
      return std::nullopt;
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Arguments> args = readArguments(argc, argv);
  if (!args) {
    std::cerr << "usage: qlm-demo-portal [--port N] [--bind ADDRESS] [--certificate-folder DIR] [--report-loads] "
                 "[--e2e QUERY]"
                 " [--exit-with-parent] [--rooms-port N]\n";
    return 2;
  }
  // A test that starts the portal may be killed before it can stop it: the
  // portal must not outlive it and hold the site's port for the next run.
  if (args->exitWithParent) {
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) return 1;
  }
  std::optional<std::filesystem::path> folder = args->folder ? args->folder : qlm::demo::defaultCertificateFolder();
  if (!folder) {
    std::cerr << "[qlm] demo portal: no certificate folder (set HOME or XDG_CACHE_HOME)\n";
    return 1;
  }
  const std::vector<std::string> hosts = {std::string(qlm::demo::practiceHost), std::string(qlm::demo::elsewhereHost),
                                          "doxy.quellmoor.localhost", "accounts.quellmoor.localhost",
                                          "signin.quellmoor.localhost"};
  std::optional<qlm::demo::CertificateFiles> files = qlm::demo::ensureCertificate(*folder, hosts);
  if (!files) {
    std::cerr << "[qlm] demo portal: could not make its certificate\n";
    return 1;
  }

  // Signals are taken by one thread that stops the server in an orderly way.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  qlm::demo::DemoServer server({args->bind, args->port, *files, args->reportLoads, args->e2eQuery});
  std::optional<int> port = server.bind();
  if (!port) {
    std::cerr << "[qlm] demo portal: could not listen on " << args->bind << " port " << args->port << "\n";
    return 1;
  }
  // The video rooms and the account sign-in pages: the same site on the
  // default HTTPS port, where a room counts as one. Without it the rest runs.
  std::unique_ptr<qlm::demo::DemoServer> rooms;
  std::thread roomsThread;
  if (args->roomsPort != 0) {
    rooms = std::make_unique<qlm::demo::DemoServer>(
        qlm::demo::ServerOptions{args->bind, args->roomsPort, *files, args->reportLoads, std::nullopt});
    if (rooms->bind()) {
      roomsThread = std::thread([&rooms] { rooms->run(); });
    } else {
      std::cerr << "[qlm] demo portal: no video rooms (cannot listen on port " << args->roomsPort << ")\n";
      rooms.reset();
    }
  }
  std::thread([&server, &rooms, signals] {
    int received = 0;
    sigwait(&signals, &received);
    if (rooms) rooms->stop();
    server.stop();
  }).detach();
  std::cout << qlm::demo::SiteAddress{*port}.origin(qlm::demo::practiceHost) << "\n"
            << "certificate " << files->certificate.string() << std::endl;
  bool ok = server.run();
  if (rooms) rooms->stop();
  if (roomsThread.joinable()) roomsThread.join();
  return ok ? 0 : 1;
}
