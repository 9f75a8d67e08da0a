// qlm-discovery-bench HOME [RULES]
//
// The uninstaller's discovery, as the program runs it, over HOME (and the
// machine's /Applications): prints each copy found, one path a line, and
// "cut-short" when the walk ran out of time. bench/discovery times it.
#include <cstdio>
#include <optional>
#include <string>

#include "uninstaller/linux/linux_discovery.hpp"
#include "uninstaller/linux/linux_removal.hpp"
#include "uninstaller/system/discovery.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "[qlm] usage: qlm-discovery-bench HOME [RULES]\n");
    return 2;
  }
  std::string home = qlm::UninstallPolicy::standardizedPath(argv[1]);
  std::optional<qlm::DiscoveryRules> rules;
  if (argc > 2) rules = qlm::DiscoveryRules::load(argv[2]);
  qlm::LinuxDiscovery discovery(home, qlm::UserFolders::fromEnvironment(home).trash());
  for (const auto& copy : qlm::findCopies(discovery, home, rules)) std::printf("%s\n", copy.path.c_str());
  if (discovery.searchCutShort()) std::printf("cut-short\n");
  return 0;
}
