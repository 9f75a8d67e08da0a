#pragma once
// The desktop around the app, as the suite sees and drives it: the app's
// windows on the X server (screenshots, synthesized pointer and keys through
// XTest) and the session bus (launcher badge signals, the screen saver).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using Display = struct _XDisplay;
using GDBusConnection = struct _GDBusConnection;

namespace qlm::e2e {

struct Screenshot {
  int width = 0;
  int height = 0;
  // Share of the pixels within a few steps of the given colour.
  double shareOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  // How many different colours it holds (a blank window has one).
  std::size_t colourCount() const;
  bool savePng(const std::filesystem::path& path) const;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel
};

class XDesktop {
 public:
  XDesktop();
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool connected() const { return display_ != nullptr; }
  bool hasXTest() const { return xtest_; }
  // The largest viewable top-level window of process `pid` (the main window).
  std::optional<unsigned long> mainWindowOf(pid_t pid) const;
  struct TopLevel {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    unsigned long transientFor = 0;           // the window it belongs to (WM_TRANSIENT_FOR), or 0
  };
  // Every viewable top-level window of process `pid`, largest first.
  std::vector<TopLevel> windowsOf(pid_t pid) const;
  // What a window manager sends when the user clicks the window's close button.
  void askToClose(unsigned long window) const;
  std::optional<Screenshot> capture(unsigned long window) const;
  // The window's middle in screen coordinates.
  std::optional<std::pair<int, int>> middleOf(unsigned long window) const;
  void focus(unsigned long window) const;
  void click(int x, int y) const;
  // Letters and digits, then Return.
  void typeLine(const std::string& text) const;
  // One key (an X keysym such as XK_F10), pressed and let go.
  void pressKey(unsigned long keysym) const;

 private:
  Display* display_ = nullptr;
  bool xtest_ = false;
};

// One launcher entry signal as the desktop's dock would hear it.
struct BadgeUpdate {
  std::string appUri;
  std::int64_t count = 0;
  bool countVisible = false;
};

class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool connected() const { return bus_ != nullptr; }
  // Every com.canonical.Unity.LauncherEntry Update since the start, in order.
  const std::vector<BadgeUpdate>& badgeUpdates() const { return updates_; }
  // Takes the screen saver's name, as the desktop's screen saver does.
  bool ownScreenSaver();
  void screenSaverActive(bool active);

 private:
  static void onUpdate(GDBusConnection*, const char*, const char*, const char*, const char*, void* parameters,
                       void* data);
  GDBusConnection* bus_ = nullptr;
  unsigned subscription_ = 0;
  std::vector<BadgeUpdate> updates_;
};

std::string describe(const std::vector<BadgeUpdate>& updates);

}  // namespace qlm::e2e
