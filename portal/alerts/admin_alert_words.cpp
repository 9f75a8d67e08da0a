#include "portal/alerts/admin_alert_words.hpp"

#include "portal/core/platform_words.hpp"

namespace qlm {

std::string adminAlertsNote() {
  return "Notifications say what is waiting and how many \u2014 never a client\u2019s name or anything clinical. "
         "They show while the app is hidden or locked; clicking one unlocks first. "
         "The number on " +
         std::string(platformWords().launcherIcon) + " is a setting of its own, under General.";
}

AdminAlertWords adminAlertWords(AdminAlertKind kind) {
  switch (kind) {
    case AdminAlertKind::crisis:
      return {"A new crisis event", "new crisis events", "Open the Crisis board.", "New crisis events"};
    case AdminAlertKind::safety:
      return {"A new safety alert", "new safety alerts", "Open Action required.", "Safety alerts"};
    case AdminAlertKind::messages:
      return {"New message from a client", "new messages from clients", "Open Messaging.", "New client messages"};
    case AdminAlertKind::signoffs:
      return {"A sign-off is waiting", "sign-offs are waiting", "Open the Sign-off desk.", "Sign-off requests"};
    case AdminAlertKind::refills:
      return {"A refill request came in", "refill requests came in", "Open the refill queue.", "Refill requests"};
  }
  return {"A new crisis event", "new crisis events", "Open the Crisis board.", "New crisis events"};
}

std::string adminAlertTitle(AdminAlertKind kind, std::int64_t count) {
  auto words = adminAlertWords(kind);
  // The parser lets a count of 0 through, and it gets the single-item title; a crisis count of 4
  // gives "4 new crisis events".
  if (count < 2) return std::string(words.one);
  return std::to_string(count) + " " + std::string(words.many);
}

bool adminAlertSounds(AdminAlertKind kind) { return kind == AdminAlertKind::crisis || kind == AdminAlertKind::safety; }

AdminAlertPlace adminAlertPlace(AdminAlertKind kind) {
  switch (kind) {
    case AdminAlertKind::crisis: return {"crisis", "/admin?tab=crisis"};
    case AdminAlertKind::safety: return {"dashboard", "/admin?tab=dashboard"};
    case AdminAlertKind::messages: return {"messaging", "/admin?tab=messaging"};
    // For a view nested under a tab the target matches the "sub" part of the path, not the tab.
    case AdminAlertKind::signoffs: return {"signoffDesk", "/admin?tab=tasks&sub=signoffDesk"};
    case AdminAlertKind::refills: return {"refillQueue", "/admin?tab=medications&sub=refillQueue"};
  }
  return {"crisis", "/admin?tab=crisis"};
}

}  // namespace qlm
