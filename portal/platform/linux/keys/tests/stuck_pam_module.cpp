// A PAM module for the tests of the unlock check's failure paths: with the
// argument "hang" it never answers, with "crash" it crashes the process.
#include <security/pam_modules.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t*, int, int argc, const char** argv) {
  if (argc > 0 && std::strcmp(argv[0], "crash") == 0) raise(SIGSEGV);
  if (argc > 0 && std::strcmp(argv[0], "hang") == 0) {
    for (;;) pause();
  }
  return PAM_AUTH_ERR;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t*, int, int, const char**) { return PAM_SUCCESS; }

}  // extern "C"
