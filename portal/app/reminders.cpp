// The client portal's reminders: the channel's requests and replies, the
// permission, the scheduled set in the notification center, and opening a
// clicked reminder's page.
#include "portal/app/app_delegate.hpp"
#include "portal/app/page_events.hpp"
#include "portal/app/reply_value.hpp"
#include "portal/bridge/message_clock.hpp"
#include "portal/reminders/reminder_notification.hpp"
#include "portal/reminders/reminder_open.hpp"

namespace qlm {

namespace {
// The content is filled by position, so the order of these values must match the order of the
// fields in the request's content.
NotificationRequest requestFor(const ReminderNotification& made) {
  NotificationRequest request;
  request.identifier = made.identifier;
  request.content = {made.title, made.body, made.sound, made.userInfoKey, made.userInfoValue, made.threadIdentifier};
  request.triggerSeconds = made.triggerSeconds;
  return request;
}

// Removes at most one line feed. The result points into the given string and must not outlive it.
std::string_view withoutLineFeed(const std::string& line) {
  std::string_view text(line);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}
}  // namespace

// The sender is checked before the body is parsed, and the parser receives the current time along
// with the body.
void AppDelegate::routeReminderMessage(const ScriptMessage& message, ScriptReply reply) {
  if (!passesPageCheck(message)) return refuse(reply);
  auto parsed = parseReminderMessage(message.body, nowMs(platform_.clock().now()));
  if (!parsed) return refuse(reply);
  handleReminderRequest(*parsed, std::move(reply));
}

// Joins two things: the system's permission and the app's own remindersShown switch. The callback
// captures the queue directly and the delegate weakly, so it touches no delegate state until it
// runs on the main queue.
void AppDelegate::currentReminderStatus(UniqueFunction<void(ReminderStatus)> done) {
  // The answer may come on any thread; the switch is read when the main queue runs.
  auto& queue = platform_.mainQueue();
  platform_.notificationCenter().getAuthorization(Once<NotificationAuthorization>(
      [&queue, weak = weak_from_this(), done = std::move(done)](NotificationAuthorization authorization) mutable {
        queue.post([weak, done = std::move(done), authorization]() mutable {
          auto self = weak.lock();
          if (!self) return;
          const auto status = reminderStatus(reminderAuthorization(static_cast<std::int64_t>(authorization)));
          done(reminderStatusShown(status, self->appSettings.remindersShown));
        });
      },
      NotificationAuthorization::denied));
}

// Each request kind ends in one reply that carries the request's rid and the status. The reply is
// moved into the branch that is taken, so each branch must return before the next one could use
// it.
void AppDelegate::handleReminderRequest(const ReminderMessage& message, ScriptReply reply) {
  const auto rid = message.rid();
  // Only a schedule request passes a count; the other replies leave it out.
  auto answer = [rid, reply = std::move(reply)](ReminderStatus status,
                                                std::optional<std::int64_t> scheduled = std::nullopt) mutable {
    reply(replyValue(reminderReply(rid, status, scheduled)));
  };
  auto& center = platform_.notificationCenter();
  if (std::holds_alternative<ReminderMessage::Status>(message.value)) {
    return currentReminderStatus([answer = std::move(answer)](ReminderStatus status) mutable { answer(status); });
  }
  if (std::holds_alternative<ReminderMessage::Enable>(message.value)) {
    // While locked, the request changes no setting and asks for no permission; the page just
    // learns the present status.
    if (isLocked()) {
      return currentReminderStatus([answer = std::move(answer)](ReminderStatus status) mutable { answer(status); });
    }
    // The switch is turned on before the permission is asked for, so the status read afterwards
    // already counts it.
    if (!appSettings.remindersShown) {
      auto changed = appSettings;
      changed.remindersShown = true;
      applySettings(changed);
    }
    auto& queue = platform_.mainQueue();
    // The callback carries no result, so the outcome is read afresh through currentReminderStatus,
    // after a hop to the main queue.
    return center.requestAuthorization(Once<>([&queue, weak = weak_from_this(), answer = std::move(answer)]() mutable {
      queue.post([weak, answer = std::move(answer)]() mutable {
        if (auto self = weak.lock()) {
          self->currentReminderStatus([answer = std::move(answer)](ReminderStatus status) mutable { answer(status); });
        }
      });
    }));
  }
  // Clears both waiting and shown notifications but leaves the remindersShown switch and the
  // system's permission as they are, so the status in the reply can still be "on".
  if (std::holds_alternative<ReminderMessage::Disable>(message.value)) {
    center.removeAllPendingRequests();
    center.removeAllDeliveredNotifications();
    return currentReminderStatus([answer = std::move(answer)](ReminderStatus status) mutable { answer(status); });
  }
  // The other kinds have returned by now, so the variant must hold Schedule. A new kind needs its
  // own branch above, or std::get throws.
  auto reminders = std::get<ReminderMessage::Schedule>(message.value).reminders;
  currentReminderStatus(weakly(
      [reminders = std::move(reminders), answer = std::move(answer)](AppDelegate& self, ReminderStatus status) mutable {
        // Read before the list is moved from below, since its size cannot be relied on afterwards.
        const bool pageListEmpty = reminders.empty();
        // With reminders not on, nothing is scheduled. If the page sends three, the waiting ones
        // are still removed, the shown ones stay because the page's list was not empty, and the
        // reply says 0.
        auto list = status == ReminderStatus::on
                        ? remindersToSchedule(std::move(reminders), nowMs(self.platform_.clock().now()))
                        : std::vector<ScheduledReminder>{};
        auto& notifications = self.platform_.notificationCenter();
        // Each request replaces the whole set, so the old ones must go before the new ones are
        // added; the other way round would delete the new ones too.
        notifications.removeAllPendingRequests();
        if (pageListEmpty) notifications.removeAllDeliveredNotifications();
        for (const auto& reminder : list) self.addReminder(reminder);
        // Counts the reminders handed over, not those accepted: a failure to add one comes later
        // and reaches only the log.
        answer(status, static_cast<std::int64_t>(list.size()));
      }));
}

// The time is read again for each reminder, so its trigger is worked out from the moment it is
// added.
void AppDelegate::addReminder(const ScheduledReminder& reminder) {
  const auto request = requestFor(reminderNotification(reminder, nowMs(platform_.clock().now())));
  // The completion may run anywhere: it only writes the one line.
  platform_.notificationCenter().add(
      request, Once<std::optional<NotificationError>>(
                   [&log = platform_.errorLog()](std::optional<NotificationError> error) {
                     // The view points into the line made in this same statement, which lives
                     // until writeLine returns.
                     if (error) log.writeLine(withoutLineFeed(reminderNotScheduledLine(error->domain, error->code)));
                   },
                   std::nullopt));
}

std::optional<Url> AppDelegate::reminderTarget(const std::string& path) const { return ownPageAddress(path); }

// The hook is told of each path, even one that gives no own address or comes while there is no web
// view.
void AppDelegate::deliverReminderOpen(const std::string& path) {
  if (hooks_.deliverReminderOpen) hooks_.deliverReminderOpen(path);
  auto target = reminderTarget(path);
  if (!target || !webView) return;
  const auto state = mainPageState();
  // Makes the same choice as deliverPagePlace, but the event raised here carries the path instead
  // of a target.
  switch (reminderOpenAction(state.path, state.onPractice, mainPageShown, values_.appFlavor.homePath)) {
    case ReminderOpenAction::postToPage:
      webView->callAsyncJavaScript(std::string(reminderOpenScript),
                                   {{"name", values_.reminderOpenEvent}, {"path", path}});
      return;
    case ReminderOpenAction::load: webView->load(*target, firstLoadTimeout); return;
    case ReminderOpenAction::nothing: return;
  }
}

}  // namespace qlm
