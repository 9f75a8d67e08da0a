#pragma once
// The demo portal as the suite runs it: a server process, its reports, and
// a waiting loop that keeps the test's main context (D-Bus signals) going.
#include "portal/e2e/e2e_process.hpp"

#include <boost/json/object.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qlm::e2e {

inline constexpr const char* practiceHost = "portal.quellmoor.localhost";
// The port the app is built for: the suite's cases take turns on it.
inline constexpr int practicePort = 8443;
// Video rooms count only on the default HTTPS port: the pane's cases take turns on it too.
inline constexpr int roomsPort = 443;
inline constexpr const char* roomsHost = "doxy.quellmoor.localhost";

// Runs the test's main context until `condition` holds or `limit` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class DemoPortal {
 public:
  // Starts the server (port 0 picks a free one) and waits until it listens;
  // with `rooms`, it serves the video rooms on roomsPort too.
  static std::optional<DemoPortal> start(int port, const std::vector<std::string>& extraArguments, bool rooms = false);

  int port() const { return port_; }
  std::string origin() const;
  // Everything its pages reported so far, oldest first (unparseable ones left out).
  std::vector<boost::json::object> reports() const;
  // The same of the video rooms' server (its own reports).
  std::vector<boost::json::object> roomReports() const;
  // The next command for the site's pages or the rooms' pages (they poll for it).
  bool command(const std::string& text) const;
  bool roomCommand(const std::string& text) const;
  void stop() { process_.stop(); }

 private:
  std::vector<boost::json::object> reportsOf(const char* host, int port) const;
  bool commandTo(const char* host, int port, const std::string& text) const;
  Process process_;
  int port_ = 0;
  bool rooms_ = false;
  std::string certificate_;
};

// The suites of every build folder on this machine take turns on the site's
// port (and the rooms' port): a lock file per port, held while a case uses
// it (released when the object goes). A case taking both takes the site's first.
class PortTurn {
 public:
  // Waits up to `limit` for the turn; check `held()`.
  explicit PortTurn(std::chrono::milliseconds limit, int port = practicePort);
  ~PortTurn();
  PortTurn(const PortTurn&) = delete;
  PortTurn& operator=(const PortTurn&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when something answers on the loopback port.
bool portInUse(int port);

// Report helpers: the string member `key` of a report, or "".
std::string text(const boost::json::object& report, std::string_view key);
std::vector<boost::json::object> ofKind(const std::vector<boost::json::object>& reports, std::string_view kind);
// All reports, one per line, for a failure message.
std::string describe(const std::vector<boost::json::object>& reports);

}  // namespace qlm::e2e
