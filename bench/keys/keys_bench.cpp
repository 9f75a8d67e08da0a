// What the TPM costs the device keys: create, sign, seal, open and a full
// grant read on a throw-away swtpm, each next to the same operation on
// OpenSSL software keys, and the main loop's longest stall while 100
// signatures run on a work queue. Run under scripts/test-session (the grant
// read uses the session's keyring); prints medians and ratios.
#include "portal/grant/device_grant_records.hpp"
#include "portal/grant/device_grant_seal.hpp"
#include "portal/grant/device_grant_storage.hpp"
#include "portal/platform/linux/keys/tests/swtpm.hpp"
#include "portal/platform/linux/keys/secret_service_keychain.hpp"
#include "portal/platform/linux/keys/tpm_key_store.hpp"
#include "portal/platform/sim/sim_keys.hpp"
#include "portal/staffkey/staff_device_key_operations.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

namespace {

using namespace qlm;
using Clock = std::chrono::steady_clock;

// Stands for a user who has already been authenticated: every question is answered yes, and
// evaluatePolicy replies inside the call itself, so no prompt or waiting time enters the
// measurements.
class PassedContext : public PolicyContext {
 public:
  PolicyCheck canEvaluatePolicy(AuthenticationPolicy) override { return {true, std::nullopt}; }
  void setLocalizedFallbackTitle(std::optional<std::string>) override {}
  void evaluatePolicy(AuthenticationPolicy, const std::string&, Once<PolicyOutcome> reply) override {
    reply(std::nullopt);
  }
  std::optional<std::vector<std::uint8_t>> evaluatedPolicyDomainState() const override { return state; }
  bool hasPassed() const override { return true; }
  // main binds the benchmark keys to these bytes, and each context from PassingEvaluator starts
  // with the same ones. A value that differed between contexts would no longer match what the keys
  // were bound to.
  std::vector<std::uint8_t> state{'b', 'e', 'n', 'c', 'h'};
};

class PassingEvaluator : public PolicyEvaluator {
 public:
  std::shared_ptr<PolicyContext> makeContext() override { return std::make_shared<PassedContext>(); }
};

// Times each run on its own, sorts the times and takes the element at runs / 2. With 21 runs that
// is index 10, with ten times on either side, so a few slow outliers do not move the result. runs
// must be at least 1, because the element is read without a check for an empty list.
double medianMs(int runs, const std::function<void()>& once) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    once();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The ratio is TPM time over software time: 12 ms against 0.5 ms prints 24.0x. A software time of
// zero or less, such as the -1 that fullRead returns after a failed write, prints 0.0 instead of
// being divided by.
void row(const char* what, double tpm, double software) {
  std::printf("%-26s tpm %9.3f ms   software %8.3f ms   ratio %8.1fx\n", what, tpm, software,
              software > 0 ? tpm / software : 0.0);
}

// Turns the asynchronous grant read into a blocking call that medianMs can time. Each call makes
// its own work queue, so the cost of setting one up is part of the measured read.
StaffDeviceKeyAnswer readGrant(KeyServices services) {
  auto queue = std::make_shared<SerialWorkQueue>("org.quellmoor.bench");
  std::promise<StaffDeviceKeyAnswer> answered;
  auto future = answered.get_future();
  // The job refers to the promise on this stack frame, which stays alive because the caller blocks
  // in future.get() until the answer is set.
  queue->post([services, queue, &answered]() mutable {
    deviceGrantRead(
        services, queue,
        Once<StaffDeviceKeyAnswer>([&answered](StaffDeviceKeyAnswer a) { answered.set_value(std::move(a)); },
                                   StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown)));
  });
  return future.get();
}

// The longest gap between 1 ms ticks of a GLib main loop while `count` signatures run on a work queue.
double longestStallMs(KeyServices services, const std::string& alias, int count) {
  // A null context means GLib's default one, where g_timeout_add and g_idle_add also attach their
  // sources, so the tick and the final quit both run inside this loop.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  struct Ticks {
    Clock::time_point last = Clock::now();
    double longest = 0;
  } ticks;
  const guint timer = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Ticks*>(data);
        const auto now = Clock::now();
        // The gap includes the timer's own 1 ms interval, so an undisturbed loop reports about 1
        // ms and not 0.
        t->longest = std::max(t->longest, std::chrono::duration<double, std::milli>(now - t->last).count());
        t->last = now;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  auto queue = std::make_shared<SerialWorkQueue>("org.quellmoor.staff-device-key");
  // Counts the replies still to come; the one that brings it to 0 ends the loop. count must be at
  // least 1, since with 0 no reply would arrive and the loop would run for ever.
  std::atomic<int> left = count;
  const std::vector<std::uint8_t> challenge{'Q', 'L', 'M', '-', 'S', 'T', 'A', 'F', 'F'};
  for (int i = 0; i < count; ++i) {
    queue->post([services, alias, queue, challenge, &left, loop] {
      staffDeviceKeySign(services, alias, challenge, "Sign in", queue,
                         Once<StaffDeviceKeyAnswer>(
                             [&left, loop](StaffDeviceKeyAnswer) {
                               // The quit goes through an idle source instead of being called
                               // here. If the last reply came before g_main_loop_run, a direct
                               // quit would be lost when the loop started, whereas the idle source
                               // waits until the loop runs.
                               if (--left == 0)
                                 g_idle_add(
                                     [](gpointer l) -> gboolean {
                                       g_main_loop_quit(static_cast<GMainLoop*>(l));
                                       return G_SOURCE_REMOVE;
                                     },
                                     loop);
                             },
                             StaffDeviceKeyAnswer::refused(StaffDeviceKeyRefusal::unknown)));
    });
  }
  // Posting the jobs took time on this thread before the loop could tick. Restarting the clock
  // here keeps that time from counting as a stall.
  ticks.last = Clock::now();
  g_main_loop_run(loop);
  // The timer holds a pointer to ticks on this stack frame, so it has to go before the function
  // returns.
  g_source_remove(timer);
  g_main_loop_unref(loop);
  return ticks.longest;
}

}  // namespace

// Exits with 1 when swtpm, the TPM or the staff key for the stall test cannot be had. A failed
// grant write does not end the run; it shows as -1 ms in its row.
int main() {
  // Declared ahead of the key store that connects to it, so it is destroyed after that store.
  qlm::gtk::test::Swtpm swtpm;
  if (!swtpm.running()) {
    std::fprintf(stderr, "[qlm] swtpm did not start\n");
    return 1;
  }
  linux_keys::TpmKeyStore tpm(swtpm.tcti());
  sim::SimHardwareKeys software;
  linux_keys::SecretServiceKeychain keychain;
  PassingEvaluator evaluator;
  PassedContext passed;
  const HardwareKeyAccess bound{.boundDomainState = passed.state};
  constexpr int runs = 21;
  if (!tpm.isAvailable()) {
    std::fprintf(stderr, "[qlm] the TPM is not available\n");
    return 1;
  }

  row("create signing key", medianMs(runs, [&] { tpm.createKey(HardwareKeyPurpose::signing, bound); }),
      medianMs(runs, [&] { software.createKey(HardwareKeyPurpose::signing, bound); }));

  const auto tpmKey = *tpm.createKey(HardwareKeyPurpose::signing, bound);
  const auto softKey = *software.createKey(HardwareKeyPurpose::signing, bound);
  const std::vector<std::uint8_t> challenge(64, 'c');
  row("sign", medianMs(runs, [&] { tpm.sign(tpmKey.dataRepresentation, challenge, passed); }),
      medianMs(runs, [&] { software.sign(softKey.dataRepresentation, challenge, passed); }));

  const auto tpmAgree = *tpm.createKey(HardwareKeyPurpose::keyAgreement, bound);
  const auto softAgree = *software.createKey(HardwareKeyPurpose::keyAgreement, bound);
  const DeviceGrantMaterial material{"ql_" + std::string(43, 'L'), "qs_" + std::string(43, 'S'), "Desk", std::nullopt};
  const auto plaintext = *deviceGrantPlaintext(material);
  // Sealing takes only the public key and no key store, so both columns time the same code and
  // their ratio should stay near 1. Opening, further down, does go through the store that holds
  // the private key.
  row("seal (software either way)", medianMs(runs, [&] { deviceGrantSeal(plaintext, tpmAgree.publicKey); }),
      medianMs(runs, [&] { deviceGrantSeal(plaintext, softAgree.publicKey); }));
  const auto tpmSealed = *deviceGrantSeal(plaintext, tpmAgree.publicKey);
  const auto softSealed = *deviceGrantSeal(plaintext, softAgree.publicKey);
  row("open", medianMs(runs, [&] { deviceGrantOpen(tpmSealed, tpm, tpmAgree.dataRepresentation, passed); }),
      medianMs(runs, [&] { deviceGrantOpen(softSealed, software, softAgree.dataRepresentation, passed); }));

  // The two sets share the keyring and the evaluator and differ only in the key store, so a
  // difference between their reads comes from the keys.
  const KeyServices onTpm{keychain, tpm, evaluator};
  const KeyServices inSoftware{keychain, software, evaluator};
  const std::string hash(64, 'e');
  // Writes a fresh grant through the given services before timing its reads, because both sets use
  // the same keyring. The write itself is not timed, and -1 reports that it failed.
  auto fullRead = [&](KeyServices services) {
    if (!deviceGrantWrite(services, material, hash, std::nullopt).body()) return -1.0;
    return medianMs(runs, [&] { readGrant(services); });
  };
  const double tpmRead = fullRead(onTpm);
  const double softRead = fullRead(inSoftware);
  // Clears the benchmark's grants out of the session's keyring once both reads are timed.
  deviceGrantRemoveAll(keychain);
  row("full grant read (keyring)", tpmRead, softRead);

  auto made = staffDeviceKeyCreate(onTpm);
  const auto* alias = made.body() ? std::get_if<std::string>(&made.body()->at("keyAlias")) : nullptr;
  if (!alias) return 1;
  const double stall = longestStallMs(onTpm, *alias, 100);
  staffDeviceKeyDelete(onTpm, *alias);
  std::printf("main loop's longest stall while 100 signs run: %.2f ms (goal: at most 16 ms)\n", stall);
  return 0;
}
