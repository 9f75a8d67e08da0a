// Owner authentication through PAM, under pam_wrapper with a test service
// (pam_matrix and a password file of its own): never a real account.
#include "portal/lock/lock_cover.hpp"
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <thread>

namespace qlm::gtk::test {
namespace {

struct NoPrompter : PasswordPrompter {
  void askPassword(const std::string&, PasswordAnswer) override {}
} noPrompter;

constexpr const char* rightPassword = "corr\xC3\xA9"
                                      "ct horse";

bool pamWrapped() { return std::getenv("PAM_WRAPPER") != nullptr && std::getenv("PAM_WRAPPER_SERVICE_DIR") != nullptr; }

// pam_matrix reads "user:password:service" lines from the file it is told.
// The variable is set once, before the toolkit starts: its worker threads read
// the environment, and setenv beside them is a data race.
void writePasswordFile() {
  const std::string path = std::string(QLM_TEST_HOME) + "/passdb-" + std::to_string(getpid());
  std::ofstream(path) << currentUserName() << ":" << rightPassword << ":" << QLM_TEST_PAM_SERVICE << "\n";
  const char* current = std::getenv("PAM_MATRIX_PASSWD");
  if (current == nullptr || path != current) setenv("PAM_MATRIX_PASSWD", path.c_str(), 1);
}

class PamE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pamWrapped()) GTEST_SKIP() << "PAM runs only under pam_wrapper (the e2e test environment)";
    ASSERT_FALSE(currentUserName().empty());
    writePasswordFile();
  }
};

TEST_F(PamE2e, TheRightPasswordPassesAndAnyOtherFails) {
  struct Case {
    const char* reason;
    const char* password;
    bool passes;
  };
  const Case cases[] = {
      {"the right password", rightPassword, true},
      {"a wrong password", "wrong", false},
      {"the right one in other letter case",
       "CORR\xC3\x89"
       "CT HORSE",
       false},
      {"the right one with a trailing space",
       "corr\xC3\xA9"
       "ct horse ",
       false},
      {"an empty password never reaches PAM", "", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(pamAuthenticate(QLM_TEST_PAM_SERVICE, currentUserName(), SecretText(row.password)), row.passes)
        << row.reason;
  }
}

TEST_F(PamE2e, AnotherAccountOrServiceFails) {
  EXPECT_FALSE(pamAuthenticate(QLM_TEST_PAM_SERVICE, "nobody-of-this-test", SecretText(rightPassword)));
  EXPECT_FALSE(pamAuthenticate("qlm-no-such-service", currentUserName(), SecretText(rightPassword)));
  EXPECT_TRUE(pamServiceUsable(QLM_TEST_PAM_SERVICE, currentUserName()));
  EXPECT_FALSE(pamServiceUsable("", currentUserName()));
}

TEST_F(PamE2e, OnlyAServiceWithItsOwnFileCanAskTheOwner) {
  struct Case {
    std::string service;
    bool usable;
    const char* why;
  };
  const Case cases[] = {
      {QLM_TEST_PAM_SERVICE, true, "installed in the folder libpam reads"},
      {"qlm-no-such-service", false, "libpam would start it as the denying \"other\": no way out of the cover"},
      {std::string("../") + std::filesystem::path(std::getenv("PAM_WRAPPER_SERVICE_DIR")).filename().string() + "/" +
           QLM_TEST_PAM_SERVICE,
       false, "a path is not a service name"},
      {"", false, "no service at all"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(pamServiceUsable(row.service, currentUserName()), row.usable) << row.why;
    EXPECT_FALSE(PamOwnerAuthentication(row.service, noPrompter, {"/nonexistent/quellmoor-unlock-check"})
                     .makeContext()
                     ->canEvaluateOwnerPolicy())
        << row.why << ": without the helper nothing could ever unlock";
    EXPECT_EQ(PamOwnerAuthentication(row.service, noPrompter, {QLM_TEST_UNLOCK_CHECK})
                  .makeContext()
                  ->canEvaluateOwnerPolicy(),
              row.usable)
        << row.why;
  }
}

class PamUnlockE2e : public GtkE2eTest {
 protected:
  void SetUp() override {
    if (!pamWrapped()) GTEST_SKIP() << "PAM runs only under pam_wrapper (the e2e test environment)";
    writePasswordFile();
    GtkE2eTest::SetUp();
    if (IsSkipped()) return;
    window = makeWindow("Main");
    LockCoverLook look{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"};
    cover = std::dynamic_pointer_cast<GtkLockCover>(window->addLockCover(look, {}));
    ASSERT_NE(cover, nullptr) << "no cover on the window";
  }

  void TearDown() override {
    cover.reset();
    window.reset();  // before the platform
    GtkE2eTest::TearDown();
  }

  // Asks as the lock does, types into the cover's field, and waits for the answer.
  std::optional<bool> unlockWith(const std::function<void()>& type, std::thread::id& answeredOn) {
    auto context = platform->ownerAuthentication().makeContext();
    EXPECT_TRUE(context->canEvaluateOwnerPolicy());
    std::optional<bool> result;
    context->evaluateOwnerPolicy("unlock your Quellmoor Client Portal", Once<bool>(
                                                                            [&](bool success) {
                                                                              result = success;
                                                                              answeredOn = std::this_thread::get_id();
                                                                            },
                                                                            false));
    context.reset();  // the answer must not need the context
    EXPECT_TRUE(cover->asking());
    type();
    spinUntil([&] { return result.has_value(); }, 10.0);
    return result;
  }

  std::shared_ptr<GtkPortalWindow> window;
  std::shared_ptr<GtkLockCover> cover;
};

TEST_F(PamUnlockE2e, ThePasswordTypedOnTheCoverUnlocksOnlyWhenRightAndTheAnswerComesOnTheMainThread) {
  struct Case {
    const char* reason;
    const char* typed;
    bool submit;
    bool success;
  };
  const Case cases[] = {
      {"the right password", rightPassword, true, true},
      {"a wrong password", "not it", true, false},
      {"the cover taken away before Return: no attempt", rightPassword, false, false},
  };
  for (const auto& row : cases) {
    std::thread::id answeredOn;
    auto result = unlockWith(
        [&] {
          gtk_editable_set_text(GTK_EDITABLE(cover->passwordField()), row.typed);
          if (row.submit) {
            g_signal_emit_by_name(cover->passwordField(), "activate");
          } else {
            cover->remove();
            cover = std::dynamic_pointer_cast<GtkLockCover>(
                window->addLockCover(LockCoverLook{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"}, {}));
          }
        },
        answeredOn);
    ASSERT_TRUE(result.has_value()) << row.reason;
    EXPECT_EQ(*result, row.success) << row.reason;
    EXPECT_EQ(answeredOn, std::this_thread::get_id()) << row.reason;
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(cover->passwordField())), "") << "the field is wiped";
  }
}

TEST_F(PamUnlockE2e, WithoutACoverTheOwnerIsAskedInADialogOfItsOwn) {
  cover->remove();
  auto context = platform->ownerAuthentication().makeContext();
  std::optional<bool> result;
  context->evaluateOwnerPolicy("unlock", Once<bool>([&](bool success) { result = success; }, false));
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    GListModel* all = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(all); ++index) {
      auto* each = GTK_WINDOW(g_list_model_get_item(all, index));
      if (gtk_window_get_transient_for(each) == window->gtkWindow()) dialog = each;
      g_object_unref(each);
    }
    return dialog != nullptr;
  }));
  EXPECT_TRUE(gtk_window_get_modal(dialog));
  gtk_window_close(dialog);  // the window's close button cancels
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
}

// The unlock check helpers that are this process's children, by process id.
std::vector<pid_t> checkHelpers() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && std::string("quellmoor-unlock-check").starts_with(name)) {
      found.push_back(static_cast<pid_t>(std::stol(line.substr(0, open))));
    }
  }
  return found;
}

TEST_F(PamUnlockE2e, ACheckThatHangsCrashesOrIsKilledFailsAndTheCoverCanAskAgain) {
  struct Case {
    const char* service;
    double timeLimit;
    bool killHelper;
    const char* why;
  };
  const Case cases[] = {
      {"qlm-unlock-hang", 1.0, false, "a module that never answers: the time limit ends the check"},
      {"qlm-unlock-crash", 60.0, false, "a module that crashes the helper"},
      {"qlm-unlock-hang", 60.0, true, "the helper killed while it checks"},
  };
  for (const auto& row : cases) {
    PamOwnerAuthentication stuck(row.service, platform->gtkWindows(), {QLM_TEST_UNLOCK_CHECK, row.timeLimit});
    auto context = stuck.makeContext();
    ASSERT_TRUE(context->canEvaluateOwnerPolicy()) << row.why;
    std::optional<bool> result;
    context->evaluateOwnerPolicy("unlock", Once<bool>([&](bool success) { result = success; }, false));
    gtk_editable_set_text(GTK_EDITABLE(cover->passwordField()), rightPassword);
    g_signal_emit_by_name(cover->passwordField(), "activate");
    if (row.killHelper) {
      ASSERT_TRUE(spinUntil([] { return !checkHelpers().empty(); })) << row.why;
      for (pid_t helper : checkHelpers()) kill(helper, SIGKILL);
    }
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 30.0)) << row.why;
    EXPECT_FALSE(*result) << row.why;
    EXPECT_TRUE(spinUntil([] { return checkHelpers().empty(); })) << row.why << ": the helper is ended and reaped";

    std::thread::id answeredOn;
    auto again = unlockWith(
        [&] {
          gtk_editable_set_text(GTK_EDITABLE(cover->passwordField()), rightPassword);
          g_signal_emit_by_name(cover->passwordField(), "activate");
        },
        answeredOn);
    ASSERT_TRUE(again.has_value()) << row.why;
    EXPECT_TRUE(*again) << row.why << ": the cover asks again and the right password opens it";
  }
}

// The cover as a screen reader and a keyboard user meet it, with the app's
// own look: every control named, Tab going round the field and Unlock,
// a message for an empty field and for a refused password, legible text.
TEST_F(PamUnlockE2e, TheCoverIsNamedReachedByTabAndSaysWhyItStaysLocked) {
  if (auto why = x11Only("the focus needs a seat, which headless weston has none of"); !why.empty())
    GTEST_SKIP() << why;
  cover->remove();
  cover = std::dynamic_pointer_cast<GtkLockCover>(
      window->addLockCover(LockCoverLook{lockCoverBackground, lockCoverTextColour, "Locked", 15, 600, "Unlock"}, {}));
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(window->gtkWindow()); }));
  auto context = platform->ownerAuthentication().makeContext();
  std::optional<bool> result;
  context->evaluateOwnerPolicy("unlock your Quellmoor Client Portal",
                               Once<bool>([&](bool success) { result = success; }, false));
  ASSERT_TRUE(cover->asking());
  spinFor(0.3);

  std::vector<std::string> controls;
  for (const auto& line : accessibleTree("Main")) {
    // Without the window itself and the unnamed boxes that only lay out.
    if (line.rfind("frame|", 0) != 0 && line.rfind("filler|", 0) != 0 && line != "panel||") {
      controls.push_back(line);
    }
  }
  EXPECT_EQ(controls, (std::vector<std::string>{"grouping|Locked|", "label|Locked|",
                                                "label|Enter your login password to unlock your Quellmoor Client "
                                                "Portal.|",
                                                "password text|Password|", "button|Unlock|", "label|Unlock|"}));

  struct Step {
    KeyStroke key;
    std::string focus;
  };
  const std::vector<Step> walk = {
      {{GDK_KEY_Tab}, "button|Unlock"},
      {{GDK_KEY_Tab}, "password text|Password"},
      {{GDK_KEY_Tab, GDK_SHIFT_MASK}, "button|Unlock"},
  };
  EXPECT_EQ(accessibleFocus("Main"), "password text|Password") << "the field has the focus first";
  for (const auto& step : walk) {
    ASSERT_TRUE(sendKeys({step.key}));
    EXPECT_TRUE(spinUntil([&] { return accessibleFocus("Main") == step.focus; }, 3.0)) << step.focus;
  }

  ASSERT_TRUE(sendKeys({{GDK_KEY_Return}}));  // Unlock with nothing typed
  EXPECT_TRUE(cover->asking()) << "nothing to check: the field stays";
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(cover->message(), emptyPasswordMessage);
  EXPECT_TRUE(spinUntil([&] { return accessibleFocus("Main") == "password text|Password"; }, 3.0));
  for (GtkWidget* text : {cover->messageLabel(), cover->reasonLabel()}) {
    const auto contrast = textContrast(text);
    ASSERT_TRUE(contrast.has_value());
    EXPECT_GE(*contrast, 4.5) << gtk_label_get_text(GTK_LABEL(text));
  }

  gtk_editable_set_text(GTK_EDITABLE(cover->passwordField()), "not it");
  ASSERT_TRUE(sendKeys({{GDK_KEY_Return}}));
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 10.0));
  EXPECT_FALSE(*result);
  EXPECT_EQ(cover->message(), wrongPasswordMessage);
  EXPECT_TRUE(spinUntil([&] { return accessibleFocus("Main") == "button|Unlock"; }, 3.0)) << "Unlock asks again";
  const auto contrast = textContrast(cover->messageLabel());
  ASSERT_TRUE(contrast.has_value());
  EXPECT_GE(*contrast, 4.5);
}

}  // namespace
}  // namespace qlm::gtk::test
