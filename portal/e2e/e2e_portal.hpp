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

// Runs the test's main context until `condition` holds or `limit` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

class DemoPortal {
 public:
  // Starts the server (port 0 picks a free one) and waits until it listens.
  static std::optional<DemoPortal> start(int port, const std::vector<std::string>& extraArguments);

  int port() const { return port_; }
  std::string origin() const;
  // Everything its pages reported so far, oldest first (unparseable ones left out).
  std::vector<boost::json::object> reports() const;
  void stop() { process_.stop(); }

 private:
  Process process_;
  int port_ = 0;
  std::string certificate_;
};

// The suites of every build folder on this machine take turns on the site's
// port: a lock file held while a case uses it (released when the object goes).
class PortTurn {
 public:
  // Waits up to `limit` for the turn; check `held()`.
  explicit PortTurn(std::chrono::milliseconds limit);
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
