#include "portal/platform/linux/keys/pam_check.hpp"

#include <glib.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qlm::gtk {

namespace {
// Answers the modules' password question with the typed password and
// nothing else: a module that asks anything more gets no answer.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  const auto* password = static_cast<const SecretText*>(data);
  for (int index = 0; index < count; ++index) {
    switch (messages[index]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        replies[index].resp = strdup(password->c_str());
        if (replies[index].resp == nullptr) {
          for (int done = 0; done < index; ++done) {
            if (replies[done].resp != nullptr) {
              explicit_bzero(replies[done].resp, std::strlen(replies[done].resp));
              std::free(replies[done].resp);
            }
          }
          std::free(replies);
          return PAM_BUF_ERR;
        }
        break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: break;  // module texts are not shown (nor logged)
      default:
        for (int done = 0; done < index; ++done) {
          if (replies[done].resp != nullptr) {
            explicit_bzero(replies[done].resp, std::strlen(replies[done].resp));
            std::free(replies[done].resp);
          }
        }
        std::free(replies);
        return PAM_CONV_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}
}  // namespace

std::string currentUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_name != nullptr ? found->pw_name : "";
}

std::vector<std::string> pamServiceFolders() {
  const char* wrapped = std::getenv("PAM_WRAPPER");
  const char* wrapperFolder = std::getenv("PAM_WRAPPER_SERVICE_DIR");
  if (wrapped != nullptr && std::strcmp(wrapped, "1") == 0 && wrapperFolder != nullptr && *wrapperFolder != '\0') {
    return {wrapperFolder};
  }
  return {"/etc/pam.d", "/usr/lib/pam.d"};
}

bool pamServiceInstalled(const std::string& service, const std::vector<std::string>& folders) {
  if (service.empty() || service == "." || service == ".." || service.find('/') != std::string::npos) return false;
  for (const auto& folder : folders) {
    const std::string path = folder + "/" + service;
    // libpam takes the first file it finds; one it cannot read counts as none.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return access(path.c_str(), R_OK) == 0;
  }
  return false;
}

bool pamServiceUsable(const std::string& service, const std::string& user) {
  if (service.empty() || user.empty()) return false;
  // A missing service is not an error to libpam: it falls back to "other",
  // which may deny everyone, and the cover would have no way out.
  if (!pamServiceInstalled(service, pamServiceFolders())) return false;
  SecretText none;
  pam_conv conversation{&converse, &none};
  pam_handle_t* handle = nullptr;
  const int started = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
  if (handle != nullptr) pam_end(handle, started);
  return started == PAM_SUCCESS;
}

bool pamAuthenticate(const std::string& service, const std::string& user, const SecretText& password) {
  if (service.empty() || user.empty() || password.empty()) return false;
  pam_conv conversation{&converse, const_cast<SecretText*>(&password)};
  pam_handle_t* handle = nullptr;
  int status = pam_start(service.c_str(), user.c_str(), &conversation, &handle);
  if (status == PAM_SUCCESS) status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) {
    status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // An expired password is still the owner's: the screen lockers let it in too.
    if (status == PAM_NEW_AUTHTOK_REQD) status = PAM_SUCCESS;
  }
  if (handle != nullptr) pam_end(handle, status);
  return status == PAM_SUCCESS;
}

}  // namespace qlm::gtk
