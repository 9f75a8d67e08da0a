#include "portal/platform/linux/tests/page_server.hpp"

#include <httplib.h>

#include <cctype>
#include <mutex>
#include <thread>

namespace qlm::gtk::test {

struct PageServer::State {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, std::string> reports;
  std::map<std::string, std::string> pages;
  int port = 0;
};

PageServer::PageServer(std::map<std::string, std::string> pages, const std::string& bindAddress)
    : state_(std::make_unique<State>()) {
  state_->pages = std::move(pages);
  State& s = *state_;
  s.server.Get("/report", [&s](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(s.mutex);
    s.reports[request.get_param_value("label")] = request.get_param_value("value");
    response.set_content("", "text/plain");
  });
  // A file to download, named by the rest of the path (any UTF-8, percent-encoded).
  s.server.Get(R"(/download/(.+))", [](const httplib::Request& request, httplib::Response& response) {
    std::string encoded;
    for (unsigned char c : std::string(request.matches[1])) {
      constexpr const char* digits = "0123456789ABCDEF";
      if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
        encoded += static_cast<char>(c);
      } else {
        encoded += '%';
        encoded += digits[c >> 4];
        encoded += digits[c & 15];
      }
    }
    response.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + encoded);
    response.set_content("a downloaded file\n", "application/octet-stream");
  });
  s.server.Get(R"(/\w+)", [&s](const httplib::Request& request, httplib::Response& response) {
    auto found = s.pages.find(request.path);
    if (found == s.pages.end()) {
      response.status = 404;
      return;
    }
    std::string page = found->second;
    for (auto at = page.find("PORT"); at != std::string::npos; at = page.find("PORT")) {
      page.replace(at, 4, std::to_string(s.port));
    }
    response.set_content(page, "text/html");
  });
  s.port = s.server.bind_to_any_port(bindAddress);
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
}

PageServer::~PageServer() {
  state_->server.stop();
  state_->thread.join();
}

std::optional<std::string> PageServer::report(const std::string& label) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->reports.find(label);
  if (found == state_->reports.end()) return std::nullopt;
  return found->second;
}

int PageServer::port() const { return state_->port; }

}  // namespace qlm::gtk::test
