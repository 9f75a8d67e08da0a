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
typedef struct _GDBusConnection GDBusConnection;

namespace qlm::gtk::test {

class FprintdStandIn {
 public:
  // On the bus at `address`; none: the session bus.
  explicit FprintdStandIn(std::string address = {});
  ~FprintdStandIn();
  bool ready() const { return ready_; }

  void setDevice(bool present);
  void setFingers(std::vector<std::string> fingers);
  // "verify-match", "verify-no-match", ...; none: the scan never ends on its own.
  void setScanResult(std::optional<std::string> result);
  // VerifyStart sends a match, then fails.
  void setMatchThenRefuseStart(bool refuse);
  // Gives up net.reactivated.Fprint, as a reader service that ends.
  void releaseName();
  std::string uniqueName() const;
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
    bool matchThenRefuseStart = false;
  };

 private:
  State state_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace qlm::gtk::test
