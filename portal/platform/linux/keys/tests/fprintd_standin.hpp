#pragma once
// A stand-in for fprintd on the test session bus: one device, a list of
// enrolled fingers, and the answer the next scan gives. It speaks the
// net.reactivated.Fprint interfaces the app uses, on a thread of its own.
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace qlm::gtk::test {

class FprintdStandIn {
 public:
  FprintdStandIn();
  ~FprintdStandIn();
  bool ready() const { return ready_; }

  void setDevice(bool present);
  void setFingers(std::vector<std::string> fingers);
  // "verify-match", "verify-no-match", ...; none: the scan never ends on its own.
  void setScanResult(std::optional<std::string> result);
  int claims() const;
  int releases() const;
  bool claimed() const;

  struct State {
    std::mutex mutex;
    bool device = true;
    std::vector<std::string> fingers{"right-index-finger"};
    std::optional<std::string> result{"verify-match"};
    int claims = 0;
    int releases = 0;
    bool claimed = false;
  };

 private:
  State state_;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace qlm::gtk::test
