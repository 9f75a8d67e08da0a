#pragma once
// Discovery on Linux. There is no system-wide file index, so the index query
// is answered from one bounded walk of the home folder, made on first use;
// there are no code signatures, so no bundle has a team.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/system/discovery.hpp"

namespace qlm {

struct HomeIndexLimits {
  int maxDepth = 12;
  std::size_t maxEntries = 200000;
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

 private:
  struct Indexed {
    std::string path;
    std::string bundleID;
    std::string fileName;
  };
  void buildIndex();
  void indexFolder(const std::string& folder, int depth, std::size_t& seen);

  std::string home_;
  std::string trash_;
  HomeIndexLimits limits_;
  std::once_flag indexed_;
  std::vector<Indexed> index_;
};

}  // namespace qlm
