// The unlock check helper: `quellmoor-unlock-check SERVICE USER`, the
// password on standard input. Prints "ok" and exits 0 only when PAM accepts
// it; anything else (a wrong password, a module that fails or crashes, a
// kill) is a failure to the app, which also ends a check that takes too long.
#include "portal/platform/linux/keys/pam_check.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {
using qlm::gtk::passwordMaxBytes;

// The whole of standard input, at most passwordMaxBytes; false when longer or unreadable.
bool readPassword(std::string& into) {
  char chunk[512];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (into.size() + static_cast<std::size_t>(got) > passwordMaxBytes) return false;
    into.append(chunk, static_cast<std::size_t>(got));
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string typed;
  typed.reserve(passwordMaxBytes);  // one buffer, wiped below
  const bool read = readPassword(typed);
  qlm::gtk::SecretText password(typed);
  explicit_bzero(typed.data(), typed.size());
  if (!read) return 1;
  const bool accepted = qlm::gtk::pamAuthenticate(argv[1], argv[2], password);
  password.wipe();
  if (!accepted) return 1;
  std::fputs("ok\n", stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
