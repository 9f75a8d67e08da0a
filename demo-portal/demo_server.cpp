/*
 * Serves the demo site over HTTPS and keeps two in-memory queues between the pages and a test.
 * Reports come in by POST /report and are read as one list from /reports; commands come in by POST
 * /e2e/command and are handed out one at a time to polling pages. DemoServer only forwards to
 * State, whose handlers run on worker threads, so each queue has its own mutex. bind() has to come
 * first, because the page builders need the final port and the routes are registered there; run()
 * then blocks until stop().
 */
#include "demo_server.hpp"

#include "demo_pages.hpp"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace qlm::demo {
namespace {

// Applies to reports and commands alike. A body of exactly 65536 bytes is taken, one of 65537 is
// answered with 413 and not stored.
constexpr std::size_t reportMaxBytes = 64 * 1024;
constexpr std::size_t reportsKept = 10000;
constexpr std::size_t workerThreads = 32;

const char* const htmlType = "text/html; charset=utf-8";

}  // namespace

struct DemoServer::State {
  // Must stay declared before server: members are initialized in declaration order, and the
  // server's constructor reads the certificate paths from this member after o has been moved from.
  ServerOptions options;
  httplib::SSLServer server;
  std::mutex reportsMutex;
  std::deque<std::string> reports;
  // What a test asks of its pages next (they poll for it), oldest first.
  std::mutex commandsMutex;
  std::deque<std::string> commands;
  int port = 0;

  explicit State(ServerOptions o)
      : options(std::move(o)),
        server(options.certificate.certificate.c_str(), options.certificate.privateKey.c_str()) {}

  // Testing for equality is enough because this is the only place that adds, one report at a time
  // under the lock. Report 10001 pushes out the first one.
  void addReport(std::string text) {
    std::lock_guard lock(reportsMutex);
    if (reports.size() == reportsKept) reports.pop_front();
    reports.push_back(std::move(text));
  }

  // Each report becomes a JSON string, not a nested object, so text that is no JSON cannot break
  // the list and a reader parses twice: {"kind":"room"} comes out as ["{\"kind\":\"room\"}"].
  // Reading removes nothing.
  std::string reportsJson() {
    boost::json::array list;
    std::lock_guard lock(reportsMutex);
    for (const std::string& r : reports) list.emplace_back(r);
    return boost::json::serialize(list);
  }

  // Call it only once port is set: SiteAddress is copied into the handlers here, so a later change
  // of port would not reach the pages.
  void routes() {
    using httplib::Request;
    using httplib::Response;
    auto serve = [this](const char* path, std::function<std::string()> make) {
      server.Get(path, [make = std::move(make)](const Request&, Response& res) { res.set_content(make(), htmlType); });
    };
    SiteAddress site{port};
    server.Get("/", [](const Request&, Response& res) { res.set_redirect("/portal"); });
    for (const char* home : {"/portal", "/admin"}) {
      const bool client = std::string_view(home) == "/portal";
      server.Get(home, [this, site, home, client](const Request& req, Response& res) {
        // Only the bare address is redirected. With e2eQuery "mode=lock", /portal goes to
        // /portal/e2e?mode=lock, while /portal?x=1 gets the ordinary home. Comparing the raw
        // target also lets "/portal?" through to the home, though it has no parameters.
        if (options.e2eQuery && req.params.empty() && req.target == home) {
          res.set_redirect(std::string(home) + "/e2e?" + *options.e2eQuery);
          return;
        }
        res.set_content(client ? portalPage(site) : adminPage(site), htmlType);
      });
      serve((std::string(home) + "/e2e").c_str(), [] { return e2ePage(); });
      serve((std::string(home) + "/e2e/frame").c_str(), [] { return e2eFramePage(); });
      server.Get(std::string(home) + "/e2e/slow", [](const Request&, Response& res) {
        // Late on purpose: the page cancels this load before it arrives.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        res.set_content(e2eSlowPage(), htmlType);
      });
    }
    serve("/signin", [] { return signInPage(); });
    // Only the parameter's presence counts, so /room?e2e needs no value, and /room?signed-in gets
    // the ordinary room.
    server.Get("/room", [](const Request& req, Response& res) {
      res.set_content(req.has_param("e2e") ? e2eRoomPage() : videoRoomPage(), htmlType);
    });
    server.Get("/account-signin", [](const Request& req, Response& res) {
      res.set_content(req.has_param("e2e") ? e2eAccountSignInPage() : accountSignInPage(), htmlType);
    });
    serve("/help", [] { return helpPage(); });
    serve("/crisis-support", [] { return crisisSupportPage(); });
    serve("/practice-info", [] { return practiceInfoPage(); });
    serve("/frame", [] { return framePage(); });
    serve("/portal/bridge-check", [site] { return bridgeCheckPage(site); });
    serve("/portal/bridge-check-frame", [] { return bridgeCheckFramePage(); });
    serve("/portal/bridge-stale-opener", [] { return staleOpenerPage(); });
    serve("/portal/bridge-stale-popup", [site] { return stalePopupPage(site); });
    serve("/portal/hostile-bodies", [] { return hostileBodiesPage(); });
    serve("/portal/hostile-kept-window", [] { return hostileKeptWindowPage(); });
    // A frame's server asking for a password: any credentials it ever gets are reported.
    server.Get("/hostile/auth", [this](const Request& req, Response& res) {
      // The report is a fixed text, so the credentials themselves are not recorded. The answer
      // stays 401 with or without them.
      if (req.has_header("Authorization")) addReport(R"({"kind":"credentials-sent"})");
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"Quellmoor Portal - sign in again to continue\"");
      res.set_content(hostileAuthBody(), htmlType);
    });
    serve("/hostile/top", [] { return hostileTopPage(); });
    serve("/hostile/link-frame", [] { return hostileLinkFramePage(); });
    serve("/hostile/landed", [] { return hostileLandedPage(); });
    serve("/hostile/away", [] { return practiceInfoPage(); });
    server.Get("/demo.js", [reportLoads = options.reportLoads](const Request&, Response& res) {
      res.set_content(demoScript(reportLoads), "text/javascript; charset=utf-8");
    });
    server.Get("/download/visit-summary.txt", [](const Request&, Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"visit-summary.txt\"");
      res.set_content("Visit summary (demo)\nNext visit: to be arranged.\n", "text/plain; charset=utf-8");
    });
    server.Post("/report", [this](const Request& req, Response& res) {
      if (req.body.size() > reportMaxBytes) {
        res.status = 413;
        return;
      }
      addReport(req.body);
      res.status = 204;
    });
    server.Get("/reports",
               [this](const Request&, Response& res) { res.set_content(reportsJson(), "application/json"); });
    server.Delete("/reports", [this](const Request&, Response& res) {
      std::lock_guard lock(reportsMutex);
      reports.clear();
      res.status = 204;
    });
    server.Post("/e2e/command", [this](const Request& req, Response& res) {
      if (req.body.size() > reportMaxBytes) {
        res.status = 413;
        return;
      }
      std::lock_guard lock(commandsMutex);
      commands.push_back(req.body);
      res.status = 204;
    });
    // Taking and removing happen under one lock, so two polling pages cannot get the same command.
    // The text goes into the answer before pop_front destroys it. An empty queue gives 204, which
    // the pages read as nothing to do.
    server.Get("/e2e/command", [this](const Request&, Response& res) {
      std::lock_guard lock(commandsMutex);
      if (commands.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(commands.front(), "text/plain; charset=utf-8");
      commands.pop_front();
    });
    server.Post("/stop", [this](const Request&, Response& res) {
      res.status = 204;
      // Stopping waits for the handlers, this one included: do it elsewhere.
      std::thread([this] { server.stop(); }).detach();
    });
    // An idle keep-alive connection holds a worker: enough workers for a
    // browser's parallel connections to both demo hosts, and short waits.
    server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    server.set_keep_alive_timeout(2);
    server.set_post_routing_handler([](const Request&, Response& res) { res.set_header("Cache-Control", "no-store"); });
  }
};

DemoServer::DemoServer(ServerOptions options) : state_(std::make_unique<State>(std::move(options))) {}
DemoServer::~DemoServer() = default;

// A certificate or key that did not load shows up here through is_valid(), not in the constructor.
// If a fixed port such as 8443 is taken, port keeps its initial 0 and the check below returns
// nothing; that check also catches the negative result of bind_to_any_port.
std::optional<int> DemoServer::bind() {
  if (!state_->server.is_valid()) return std::nullopt;
  const std::string& address = state_->options.bindAddress;
  if (state_->options.port == 0) {
    state_->port = state_->server.bind_to_any_port(address.c_str());
  } else if (state_->server.bind_to_port(address.c_str(), state_->options.port)) {
    state_->port = state_->options.port;
  }
  if (state_->port <= 0) return std::nullopt;
  state_->routes();
  return state_->port;
}

bool DemoServer::run() { return state_->server.listen_after_bind(); }

void DemoServer::stop() { state_->server.stop(); }

}  // namespace qlm::demo
