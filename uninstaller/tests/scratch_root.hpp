#pragma once
// Tests that need real paths ("/Applications", the home folder) run inside a
// private mount namespace whose root view has fresh tmpfs folders at
// /Applications and /root (the home). Nothing outside the test is touched.
#include <string>

namespace qlm::test {

// True once the process runs in its scratch root (else tests skip).
bool scratchRootReady();
// Empties /Applications and the home folder between tests.
void clearScratch();
// Writes `bytes` at `path`, creating the folders it needs.
void writeFile(const std::string& path, const std::string& bytes);
void makeFolders(const std::string& path);
bool exists(const std::string& path);
// A bundle at `path` with Contents/Info.plist (XML or binary), MacOS and Resources.
void makeBundle(const std::string& path, const std::string& bundleID, const std::string& version,
                bool binary = false);
void writeInfoPlist(const std::string& path, const std::string& bundleID, const std::string& version,
                    bool binary);
std::string readText(const std::string& path);

inline const std::string home = "/root";

}  // namespace qlm::test
