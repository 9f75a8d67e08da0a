// Alerts, sheets and the lock cover on real GTK windows, answered the way a
// user would: buttons clicked, Return in a field, Escape, keys on the cover.
#include "portal/platform/linux/tests/e2e_fixture.hpp"

#include <gtk/gtk.h>

namespace qlm::gtk::test {
namespace {

class SheetsE2e : public GtkE2eTest {};

// Sends a key press to the widget's own key controllers, as GTK would.
bool pressKey(GtkWidget* widget, guint keyval) {
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  bool handled = false;
  for (guint index = 0; index < g_list_model_get_n_items(controllers) && !handled; ++index) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, index));
    if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
      gboolean result = FALSE;
      g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, static_cast<GdkModifierType>(0), &result);
      handled = result != FALSE;
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return handled;
}

AlertSpec confirmSpec(bool withField) {
  AlertSpec windowSpec;
  windowSpec.messageText = "Leave the visit?";
  windowSpec.buttons = {"OK", "Cancel"};
  if (withField) windowSpec.textField = AlertTextField{"default text"};
  return windowSpec;
}

struct Answered {
  std::optional<AlertResponse> response;
};

TEST_F(SheetsE2e, AnAlertAnswersWithTheCodeOfWhatTheUserDid) {
  struct Case {
    const char* reason;
    bool withField;
    std::function<void(GtkAlertSheet&)> act;
    long code;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"the first button", false, [](GtkAlertSheet& s) { gtk_widget_activate(s.button(0)); }, alertFirstButtonReturn,
       std::nullopt},
      {"the second button", false, [](GtkAlertSheet& s) { gtk_widget_activate(s.button(1)); }, alertSecondButtonReturn,
       std::nullopt},
      {"Escape picks the Cancel button", false,
       [](GtkAlertSheet& s) { pressKey(GTK_WIDGET(s.window()), GDK_KEY_Escape); }, alertSecondButtonReturn,
       std::nullopt},
      {"Return in the field answers with its text", true,
       [](GtkAlertSheet& s) {
         gtk_editable_set_text(GTK_EDITABLE(s.field()), "typed \xF0\x9F\x98\x80");
         g_signal_emit_by_name(s.field(), "activate");
       },
       alertFirstButtonReturn, "typed \xF0\x9F\x98\x80"},
      {"the app ends it: the cancel code, the field as it was", true,
       [](GtkAlertSheet& s) { s.end(sheetCancelReturn); }, sheetCancelReturn, "default text"},
  };
  auto window = makeWindow();
  for (const auto& row : cases) {
    Answered answered;
    int answers = 0;
    auto sheet = window->presentAlertSheet(confirmSpec(row.withField), Once<AlertResponse>(
                                                                           [&](AlertResponse r) {
                                                                             answered.response = r;
                                                                             ++answers;
                                                                           },
                                                                           AlertResponse{}));
    auto* alert = dynamic_cast<GtkAlertSheet*>(sheet.get());
    ASSERT_NE(alert, nullptr) << row.reason;
    EXPECT_TRUE(window->hasAttachedSheet()) << row.reason;
    EXPECT_TRUE(gtk_window_get_modal(alert->window())) << row.reason;
    EXPECT_EQ(gtk_window_get_transient_for(alert->window()), window->gtkWindow()) << row.reason;
    spinFor(0.02);
    row.act(*alert);
    ASSERT_TRUE(spinUntil([&] { return answered.response.has_value(); }, 2.0)) << row.reason;
    EXPECT_EQ(answered.response->code, row.code) << row.reason;
    EXPECT_EQ(answered.response->fieldText, row.text) << row.reason;
    EXPECT_FALSE(sheet->isShowing()) << row.reason;
    EXPECT_FALSE(window->hasAttachedSheet()) << row.reason;
    sheet->end(sheetCancelReturn);  // a second end changes nothing
    spinFor(0.01);
    EXPECT_EQ(answers, 1) << row.reason;
  }
}

TEST_F(SheetsE2e, EscapeOnAnAlertWithoutCancelDoesNotAnswer) {
  auto window = makeWindow();
  AlertSpec windowSpec;
  windowSpec.messageText = "Saved";
  windowSpec.buttons = {"OK"};
  std::optional<AlertResponse> answer;
  auto sheet =
      window->presentAlertSheet(windowSpec, Once<AlertResponse>([&](AlertResponse r) { answer = r; }, AlertResponse{}));
  auto* alert = dynamic_cast<GtkAlertSheet*>(sheet.get());
  pressKey(GTK_WIDGET(alert->window()), GDK_KEY_Escape);
  spinFor(0.05);
  EXPECT_FALSE(answer.has_value());
  window->endAttachedSheet(sheetCancelReturn);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, sheetCancelReturn);
}

TEST_F(SheetsE2e, ClosingTheWindowEndsItsSheetAsCancelled) {
  auto window = makeWindow();
  std::optional<AlertResponse> answer;
  window->presentAlertSheet(confirmSpec(false),
                            Once<AlertResponse>([&](AlertResponse r) { answer = r; }, AlertResponse{}));
  window->close();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->code, sheetCancelReturn);
}

TEST_F(SheetsE2e, TheCoverReportsReturnAndEnterSwallowsEveryKeyAndRunsTheUnlockButton) {
  auto window = makeWindow();
  std::vector<std::uint16_t> keys;
  int pressed = 0;
  LockCoverLook look{{0.078, 0.129, 0.212, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"};
  auto cover = std::dynamic_pointer_cast<GtkLockCover>(window->addLockCover(
      look, LockCoverEvents{[&](std::uint16_t code) { keys.push_back(code); }, [&] { ++pressed; }}));
  ASSERT_NE(cover, nullptr);
  cover->makeFirstResponder();
  spinFor(0.02);
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window->gtkWindow())), cover->widget());
  for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_space, GDK_KEY_Escape, GDK_KEY_a}) {
    EXPECT_TRUE(pressKey(cover->widget(), key)) << "the cover swallows key " << key;
  }
  EXPECT_EQ(keys,
            (std::vector<std::uint16_t>{keyCodeReturn, keyCodeKeypadEnter, keyCodeOther, keyCodeOther, keyCodeOther}));
  g_signal_emit_by_name(cover->unlockButton(), "clicked");
  EXPECT_EQ(pressed, 1);
  cover->remove();
  EXPECT_EQ(window->cover(), nullptr);
  EXPECT_EQ(cover->widget(), nullptr);
}

TEST_F(SheetsE2e, ThePasswordFieldOnTheCoverAnswersOnceWithTheTypedTextOrNothing) {
  auto window = makeWindow();
  LockCoverLook look{{0, 0, 0, 1}, {1, 1, 1, 1}, "Locked", 15, 600, "Unlock"};
  auto cover = std::dynamic_pointer_cast<GtkLockCover>(window->addLockCover(look, {}));
  ASSERT_NE(cover, nullptr);
  struct Case {
    const char* reason;
    std::function<void(GtkLockCover&)> act;
    std::optional<std::string> typed;
  };
  const Case cases[] = {
      {"Return in the field", [](GtkLockCover& c) { g_signal_emit_by_name(c.passwordField(), "activate"); }, "s3cret"},
      {"the Unlock button submits too", [](GtkLockCover& c) { g_signal_emit_by_name(c.unlockButton(), "clicked"); },
       "s3cret"},
      {"Escape cancels", [](GtkLockCover& c) { pressKey(c.widget(), GDK_KEY_Escape); }, std::nullopt},
      {"a removed cover cancels", [](GtkLockCover& c) { c.remove(); }, std::nullopt},
  };
  for (const auto& row : cases) {
    std::optional<std::optional<std::string>> answer;
    platform->gtkWindows().askPassword(
        "unlock your portal", PasswordAnswer(
                                  [&](std::optional<SecretText> secret) {
                                    answer = secret ? std::optional<std::string>(secret->c_str()) : std::nullopt;
                                  },
                                  std::nullopt));
    ASSERT_TRUE(cover->asking()) << row.reason;
    EXPECT_TRUE(gtk_widget_get_visible(cover->passwordField())) << row.reason;
    gtk_editable_set_text(GTK_EDITABLE(cover->passwordField()), "s3cret");
    row.act(*cover);
    ASSERT_TRUE(answer.has_value()) << row.reason;
    EXPECT_EQ(*answer, row.typed) << row.reason;
    EXPECT_FALSE(cover->asking()) << row.reason;
    if (!cover->removed()) {
      EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(cover->passwordField())), "") << "the field is wiped";
      EXPECT_FALSE(gtk_widget_get_visible(cover->passwordField())) << row.reason;
    }
  }
}

}  // namespace
}  // namespace qlm::gtk::test
