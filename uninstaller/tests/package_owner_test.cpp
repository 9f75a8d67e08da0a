#include "uninstaller/policy/package_owner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qlm::UninstallPolicy {
namespace {

using Owners = std::optional<std::vector<std::string>>;

TEST(PackageOwner, ReadsDpkgQueryOutputForExactlyThePath) {
  const std::string app = "/usr/lib/quellmoor/Quellmoor.app";
  struct Row {
    std::string output;
    Owners owners;
    const char* reason;
  };
  const Row rows[] = {
      {"quellmoor: " + app + "\n", std::vector<std::string>{"quellmoor"}, "one package"},
      {"quellmoor:amd64: " + app + "\n", std::vector<std::string>{"quellmoor:amd64"}, "with its architecture"},
      {"quellmoor, quellmoor-admin: " + app + "\n", std::vector<std::string>{"quellmoor", "quellmoor-admin"},
       "a folder two packages share"},
      {"diversion by other from: " + app + "\ndiversion by other to: /x\nquellmoor: " + app + "\n",
       std::vector<std::string>{"quellmoor"}, "notes of a diversion are skipped"},
      {"quellmoor: " + app + "/Contents\n", std::nullopt, "a file inside is not the copy"},
      {"quellmoor: /usr/lib/quellmoor\n", std::nullopt, "the folder above is not the copy"},
      {"", std::nullopt, "no package"},
      {"quellmoor " + app + "\n", std::nullopt, "no separator"},
      {"Quellmoor; rm -rf: " + app + "\n", std::vector<std::string>{}, "owned, but not by a package name"},
      {"quellmoor: " + app, std::vector<std::string>{"quellmoor"}, "no final line break"},
  };
  for (const auto& row : rows) EXPECT_EQ(dpkgOwner(row.output, app), row.owners) << row.reason;
}

TEST(PackageOwner, PackageNamesAndTheRemovalCommand) {
  EXPECT_TRUE(isPackageName("quellmoor-admin"));
  EXPECT_TRUE(isPackageName("libstdc++6"));
  EXPECT_TRUE(isPackageName("quellmoor:amd64"));
  EXPECT_FALSE(isPackageName("q")) << "too short";
  EXPECT_FALSE(isPackageName("-quellmoor")) << "an option, not a name";
  EXPECT_FALSE(isPackageName("Quellmoor")) << "uppercase";
  EXPECT_FALSE(isPackageName("quell moor"));
  EXPECT_FALSE(isPackageName("quellmoor:"));
  EXPECT_EQ(packageRemovalCommand({"quellmoor", "quellmoor-admin"}), "sudo apt remove quellmoor quellmoor-admin");
}

}  // namespace
}  // namespace qlm::UninstallPolicy
