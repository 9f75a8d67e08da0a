#include "portal/platform/linux/desktop/xdg_autostart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qlm::linux_backend;

namespace {

AutostartFacts facts(std::string executable) {
  AutostartFacts made;
  made.desktopId = "org.quellmoor.portal";
  made.name = "Quellmoor";
  made.comment = "Your practice's client portal";
  made.executable = std::move(executable);
  made.icon = "/Applications/Quellmoor.app/Contents/Resources/AppIcon.svg";
  return made;
}

std::string lineOf(const std::string& text, const std::string& key) {
  const auto at = text.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const auto start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

TEST(AutostartEntry, ExecIsOneQuotedArgumentWhateverThePath) {
  struct Case {
    std::string path;
    std::string exec;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"/Applications/Quellmoor.app/Contents/MacOS/quellmoor",
       "\"/Applications/Quellmoor.app/Contents/MacOS/quellmoor\"", "a plain path"},
      {"/home/a b/Quellmoor.app/q", "\"/home/a b/Quellmoor.app/q\"", "a space stays inside the quotes"},
      {"/opt/$HOME/`id`/q", "\"/opt/\\\\$HOME/\\\\`id\\\\`/q\"", "no expansion or command inside"},
      {"/opt/100%/q", "\"/opt/100%%/q\"", "a percent is no field code"},
      {"/opt/\"q\"", "\"/opt/\\\\\"q\\\\\"\"", "a quote in the path"},
  };
  for (const auto& c : cases) {
    const auto text = autostartEntry(facts(c.path));
    ASSERT_TRUE(text) << c.why;
    EXPECT_EQ(lineOf(*text, "Exec"), c.exec) << c.why;
    EXPECT_TRUE(autostartEntryEnabled(*text)) << c.why;
  }
}

TEST(AutostartEntry, RefusesWhatADesktopFileCannotHold) {
  struct Case {
    std::string path;
    std::string name;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"quellmoor", "Quellmoor", "a relative program path"},
      {"/opt/q\nX-Evil=1", "Quellmoor", "a line break in the path"},
      {"/opt/q", "Quell\nmoor", "a line break in the name"},
      {"/opt/q", "", "no name"},
  };
  for (const auto& c : cases) {
    auto made = facts(c.path);
    made.name = c.name;
    EXPECT_FALSE(autostartEntry(made)) << c.why;
  }
}

TEST(AutostartEntry, SwitchedOffByHiddenOrGnomesKey) {
  struct Case {
    std::string text;
    bool enabled;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"[Desktop Entry]\nType=Application\nExec=q\n", true, "a plain entry"},
      {"[Desktop Entry]\nHidden=true\n", false, "hidden by the user"},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false, "switched off in GNOME's tools"},
      {"[Desktop Entry]\nHidden = true \n", false, "spaces around the key and value"},
      {"[Desktop Entry]\nHidden=false\n", true, "not hidden"},
      {"[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n", true, "another group's key counts for nothing"},
      {"# Hidden=true\n[Desktop Entry]\n", true, "a comment"},
  };
  for (const auto& c : cases) EXPECT_EQ(autostartEntryEnabled(c.text), c.enabled) << c.why;
}
