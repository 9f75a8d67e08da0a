/*
 * Starts the demo portal as a child process, learns its port and certificate from the first two
 * lines it prints, and then talks to it over HTTPS to fetch reports and send commands. The main
 * host and the optional rooms host share the same request code and the same certificate. Around
 * that stand a polling wait that keeps GLib signals flowing, a lock that lets test processes take
 * turns on a port, and helpers that pick out and print reports.
 */
#include "portal/e2e/e2e_portal.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <boost/json.hpp>
#include <glib.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace qlm::e2e {

// Runs pending GLib events on every turn, so D-Bus callbacks can change what the condition looks
// at. The condition itself is tried about every 100 ms, as it may be costly (an HTTPS request,
// say).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto nextCheck = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (std::chrono::steady_clock::now() >= nextCheck) {
      if (condition()) return true;
      nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // One last try after the deadline, so even a limit of zero checks the condition once.
  return condition();
}

namespace {
// Reads one line from `fd` within `limit`; none when the stream ends or time runs out.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{fd, POLLIN, 0};
    // Waits in slices of 100 ms, so that the deadline is checked again even when nothing arrives.
    if (poll(&waiting, 1, 100) <= 0) continue;
    char c = 0;
    // One byte at a time: a larger read could swallow the start of the next line, which the next
    // call needs.
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}
}  // namespace

std::optional<DemoPortal> DemoPortal::start(int port, const std::vector<std::string>& extraArguments, bool rooms) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  // A rooms port of "0" is passed when no rooms are wanted; rooms_ then keeps the room calls from
  // connecting.
  std::vector<std::string> argv{QLM_E2E_DEMO_PORTAL,  "--exit-with-parent", "--port",
                                std::to_string(port), "--rooms-port",       rooms ? std::to_string(roomsPort) : "0"};
  argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
  auto process = Process::spawn(argv, environmentWith({}), pipeFds[1]);
  // Our copy of the write end must go. While it is open, the death of the child would not end the
  // stream, and readLine would sit out its full limit.
  close(pipeFds[1]);
  if (!process) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  // The long limit covers the portal's start; the certificate line is expected right behind the
  // first.
  auto originLine = readLine(pipeFds[0], std::chrono::seconds(20));
  auto certificateLine = readLine(pipeFds[0], std::chrono::seconds(2));
  close(pipeFds[0]);
  const std::string prefix = "https://" + std::string(practiceHost) + ":";
  const std::string certificatePrefix = "certificate ";
  if (!originLine || !certificateLine || !originLine->starts_with(prefix) ||
      !certificateLine->starts_with(certificatePrefix)) {
    return std::nullopt;
  }
  DemoPortal portal;
  portal.process_ = std::move(*process);
  // The port is taken from what the portal printed, not from the argument: after the prefix,
  // "8443" is left and becomes 8443.
  portal.port_ = std::stoi(originLine->substr(prefix.size()));
  portal.rooms_ = rooms;
  portal.certificate_ = certificateLine->substr(certificatePrefix.size());
  return portal;
}

std::string DemoPortal::origin() const { return "https://" + std::string(practiceHost) + ":" + std::to_string(port_); }

namespace {
// glibc does not resolve *.localhost (GLib does): the client is told the address.
void configure(httplib::SSLClient& client, const char* host, const std::string& certificate) {
  // The client still uses the host name for the TLS check; only the address lookup is replaced.
  // Verification stays on, with the portal's own certificate file as the authority.
  client.set_hostname_addr_map({{host, "127.0.0.1"}});
  client.set_ca_cert_path(certificate.c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(2);
}
}  // namespace

std::vector<boost::json::object> DemoPortal::reports() const { return reportsOf(practiceHost, port_); }

std::vector<boost::json::object> DemoPortal::roomReports() const {
  return rooms_ ? reportsOf(roomsHost, roomsPort) : std::vector<boost::json::object>{};
}

bool DemoPortal::command(const std::string& text) const { return commandTo(practiceHost, port_, text); }

bool DemoPortal::roomCommand(const std::string& text) const { return rooms_ && commandTo(roomsHost, roomsPort, text); }

// The answer is a JSON array of strings, each of which is JSON text again, hence the two parses.
// Entries that are not objects are skipped. A failed request gives an empty list, the same as no
// reports.
std::vector<boost::json::object> DemoPortal::reportsOf(const char* host, int port) const {
  httplib::SSLClient client(host, port);
  configure(client, host, certificate_);
  std::vector<boost::json::object> result;
  httplib::Result answer = client.Get("/reports");
  if (!answer || answer->status != 200) return result;
  boost::system::error_code error;
  boost::json::value list = boost::json::parse(answer->body, error);
  if (error || !list.is_array()) return result;
  for (const boost::json::value& entry : list.as_array()) {
    if (!entry.is_string()) continue;
    boost::json::value report = boost::json::parse(entry.as_string(), error);
    if (!error && report.is_object()) result.push_back(report.as_object());
  }
  return result;
}

bool DemoPortal::commandTo(const char* host, int port, const std::string& text) const {
  httplib::SSLClient client(host, port);
  configure(client, host, certificate_);
  httplib::Result answer = client.Post("/e2e/command", text, "text/plain");
  // Only status 204 counts as accepted; any other answer, or none, is false.
  return answer && answer->status == 204;
}

PortTurn::PortTurn(std::chrono::milliseconds limit, int port) {
  const std::string path = "/tmp/qlm-e2e-port-" + std::to_string(port) + ".lock";
  // Close-on-exec matters here: a started program that inherited the descriptor would keep the
  // lock after this object is gone.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A blocking flock has no time limit, so the lock is tried every 200 ms until the deadline. fd_
  // is set only once the lock is held.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  fd_ = fd;
}

PortTurn::~PortTurn() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool portInUse(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// A missing key and a value that is not a string both give an empty text, so callers cannot tell
// them from an empty string.
std::string text(const boost::json::object& report, std::string_view key) {
  const boost::json::value* value = report.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

// Keeps the order of the reports, so the last element is the latest one in the list given.
std::vector<boost::json::object> ofKind(const std::vector<boost::json::object>& reports, std::string_view kind) {
  std::vector<boost::json::object> result;
  for (const auto& report : reports) {
    if (text(report, "kind") == kind) result.push_back(report);
  }
  return result;
}

std::string describe(const std::vector<boost::json::object>& reports) {
  std::string lines;
  for (const auto& report : reports) lines += "  " + boost::json::serialize(report) + "\n";
  return lines.empty() ? "  (no reports)\n" : lines;
}

}  // namespace qlm::e2e
