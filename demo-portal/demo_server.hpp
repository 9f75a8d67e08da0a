#pragma once
// The bundled demo portal: a small HTTPS server on the loopback interface that
// serves the demo practice site and records what its pages report.
#include "demo_certificate.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qlm::demo {

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 8443;  // 0 picks a free port
  CertificateFiles certificate;
  bool reportLoads = false;  // every page reports its finished load
  // When set, the homes asked for without a query ("/portal", "/admin") send
  // the browser on to the end-to-end page "<home>/e2e?<e2eQuery>": a program
  // that always starts at its home lands on the test's page.
  std::optional<std::string> e2eQuery;
};

class DemoServer {
 public:
  explicit DemoServer(ServerOptions options);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Binds the socket; the chosen port, or nothing when binding failed.
  std::optional<int> bind();
  // Serves until stop() (from any thread, or POST /stop).
  bool run();
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qlm::demo
