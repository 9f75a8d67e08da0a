#pragma once
// Discovery on Linux. There is no system-wide file index, so the index query
// is answered from one walk of the home folder and /Applications, made on
// first use and bounded by time; there are no code signatures, so no bundle
// has a team.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/system/discovery.hpp"

namespace qlm {

struct HomeIndexLimits {
  int maxDepth = 32;
  // Long enough for a home of millions of entries; past it the walk stops
  // and says so.
  std::chrono::milliseconds timeBudget = std::chrono::seconds(60);
};

class LinuxDiscovery final : public DiscoverySystem {
 public:
  // `trashFolder` (the home trash) is never walked, wherever it lies.
  LinuxDiscovery(std::string home, std::string trashFolder, HomeIndexLimits limits = {});

  std::vector<std::string> spotlight(const std::string& query) override;
  std::vector<std::string> walk(const std::string& folder, int depth) override;
  std::optional<std::string> teamIdentifier(const std::string& bundle) override;
  std::optional<PropertyDict> readPropertyList(const std::string& path) override;
  std::vector<std::string> listFolder(const std::string& path) override;
  std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) override;
  bool searchCutShort() override;

 private:
  struct Indexed {
    std::string path;
    std::string bundleID;
    std::string fileName;
  };
  struct Pending {
    std::string path;
    int depth;
  };
  void buildIndex();
  void indexFolder(const Pending& folder, std::vector<Pending>& next);
  void indexBundle(const std::string& path, const std::string& name);

  std::string home_;
  std::string trash_;
  HomeIndexLimits limits_;
  std::once_flag indexed_;
  std::vector<Indexed> index_;
  bool cutShort_ = false;
};

}  // namespace qlm
