#include "portal/platform/linux/gtk/gtk_menu_model.hpp"

#include <algorithm>
#include <map>

namespace qlm::gtk {

namespace {
// GTK's accelerator syntax wants key names here, not the characters themselves.
const std::map<char, std::string>& punctuationNames() {
  static const std::map<char, std::string> names{
      {',', "comma"},       {'.', "period"},       {'?', "question"}, {'+', "plus"},  {'-', "minus"},
      {'[', "bracketleft"}, {']', "bracketright"}, {'=', "equal"},    {'/', "slash"}, {';', "semicolon"},
  };
  return names;
}
}  // namespace

std::optional<std::string> acceleratorFor(const KeyEquivalent& key) {
  // The size is in bytes, so an empty key or a non-ASCII UTF-8 character gets no accelerator.
  if (key.key.size() != 1) return std::nullopt;
  char c = key.key[0];
  std::string modifiers = "<Control>";
  if (key.option) modifiers += "<Alt>";
  // A capital letter implies Shift: "Z" with option gives "<Control><Alt><Shift>z".
  if (c >= 'A' && c <= 'Z') return modifiers + "<Shift>" + static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return modifiers + c;
  auto found = punctuationNames().find(c);
  if (found == punctuationNames().end()) return std::nullopt;
  return modifiers + found->second;
}

std::vector<std::string> acceleratorsFor(const MenuItem& item) {
  std::vector<std::string> desktop;
  if (item.action) {
    switch (*item.action) {
      case MenuAction::zoomIn: desktop = {"<Control>plus", "<Control>equal", "<Control>KP_Add"}; break;
      case MenuAction::zoomOut: desktop = {"<Control>minus", "<Control>KP_Subtract"}; break;
      case MenuAction::zoomActualSize: desktop = {"<Control>0", "<Control>KP_0"}; break;
      case MenuAction::goBack: desktop = {"<Alt>Left"}; break;
      case MenuAction::goForward: desktop = {"<Alt>Right"}; break;
      case MenuAction::openHelp: return {"F1"};  // Ctrl+? is the Keyboard Shortcuts window here
      case MenuAction::hide:
      case MenuAction::hideOtherApplications:
      case MenuAction::performMiniaturize: return {};
      default: break;
    }
  }
  if (item.keyEquivalent) {
    if (auto own = acceleratorFor(*item.keyEquivalent)) {
      if (std::find(desktop.begin(), desktop.end(), *own) == desktop.end()) desktop.push_back(*own);
    }
  }
  return desktop;
}

std::string literalLabel(const std::string& title) {
  std::string out;
  for (char c : title) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

std::string mnemonicTitle(const std::string& title) {
  const std::string literal = literalLabel(title);
  return literal.empty() || literal[0] == '_' ? literal : "_" + literal;
}

std::vector<std::vector<const MenuItem*>> menuSections(const std::vector<MenuItem>& items) {
  // Starts with one section so that back() is valid. The result points into `items`, which must
  // outlive it unchanged.
  std::vector<std::vector<const MenuItem*>> sections(1);
  for (const MenuItem& item : items) {
    if (item.separator) {
      // Leading or repeated separators open nothing new; a trailing one leaves an empty section
      // that is removed at the end.
      if (!sections.back().empty()) sections.emplace_back();
      continue;
    }
    if (item.submenuRole == MenuRole::services) continue;
    sections.back().push_back(&item);
  }
  if (sections.back().empty()) sections.pop_back();
  return sections;
}

bool acceleratorShownOnly(MenuAction action) {
  switch (action) {
    case MenuAction::undo:
    case MenuAction::redo:
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::paste:
    case MenuAction::selectAll: return true;
    default: return false;
  }
}

}  // namespace qlm::gtk
